#include "platform/ipc/LineBuffer.h"

#include <algorithm>

namespace vidmira::platform::ipc {

void LineBuffer::append(const char* bytes, qsizetype count)
{
    // Drop the lines already handed out once they make up half the buffer, so the buffer
    // stays near the size of its unfinished line and the moves stay linear overall.
    if (start_ > 0 && start_ >= bytes_.size() / 2) {
        bytes_.remove(0, start_);
        scanned_ -= start_;
        start_ = 0;
    }
    bytes_.append(bytes, count);
}

std::optional<QByteArray> LineBuffer::takeLine()
{
    qsizetype feed = bytes_.indexOf('\n', std::max(start_, scanned_));
    if (feed < 0) {
        scanned_ = bytes_.size();
        return std::nullopt;
    }
    QByteArray line = bytes_.mid(start_, feed - start_);
    start_ = feed + 1;
    scanned_ = start_;
    return line;
}

QByteArray LineBuffer::takeRest()
{
    QByteArray rest = bytes_.mid(start_);
    bytes_.clear();
    start_ = 0;
    scanned_ = 0;
    return rest;
}

} // namespace vidmira::platform::ipc
