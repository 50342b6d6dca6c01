#pragma once

#include <QString>

namespace vidmira::ui {

// A JSON string literal of the text: quotation mark, backslash and control characters
// escaped, every other character unchanged.
QString jsonStringLiteral(const QString& text);

// The MCP client configuration that starts the helper as the server "vidmira": seven lines,
// two spaces of indent per level, no line feed after the last.
QString mcpConfigurationText(const QString& helperPath);

} // namespace vidmira::ui
