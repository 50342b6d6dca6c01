#pragma once

#include <QByteArray>

#include <optional>

namespace vidmira::platform::ipc {

// Collects bytes as they are read and hands out the complete lines among them. Each byte is
// searched for a line feed once, however long its line grows, so one huge line costs no
// more than the same bytes in many short ones.
class LineBuffer {
public:
    void append(const char* bytes, qsizetype count);

    // The next complete line without its line feed, or nothing until one has arrived.
    std::optional<QByteArray> takeLine();

    // Whatever follows the last line feed; the buffer is empty afterwards.
    QByteArray takeRest();

private:
    QByteArray bytes_;
    qsizetype start_ = 0;   // where the next line begins
    qsizetype scanned_ = 0; // bytes before this hold no line feed after start_
};

} // namespace vidmira::platform::ipc
