#pragma once

#include <QString>

namespace vidmira {

// Text a client sent, made fit for a log line: control characters escaped (a client must
// not forge lines or hide text) and the result cut to 200 characters.
QString clientLogText(const QString& text);

} // namespace vidmira
