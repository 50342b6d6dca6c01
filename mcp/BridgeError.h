#pragma once

#include <QString>

#include <stdexcept>

namespace vidmira::mcp {

// A failure of the bridge's exchange with the application. The text is what the MCP
// client sees as the tool's error output.
class BridgeError : public std::runtime_error {
public:
    enum class Kind {
        appUnavailable,  // no usable connection file, or every attempt failed
        invalidResponse, // the application answered with an error or an unusable reply
        invalidRequest,  // an MCP message is not a JSON object
        transport,       // the socket could not be opened, written or read
    };

    BridgeError(Kind kind, const QString& text)
        : std::runtime_error(text.toStdString()), kind_(kind), text_(text)
    {
    }

    Kind kind() const { return kind_; }
    const QString& text() const { return text_; }

private:
    Kind kind_;
    QString text_;
};

} // namespace vidmira::mcp
