#include "automation/RequestLineReader.h"

#include <cstring>

namespace vidmira {

RequestLineReader::RequestLineReader(qsizetype maximumLineBytes)
    : maximumLineBytes_(maximumLineBytes)
{
}

RequestLineReader::Result RequestLineReader::append(const char* data, qsizetype size)
{
    Result result;
    if (failed_)
        return result;
    qsizetype start = 0;
    while (start < size) {
        const void* found = std::memchr(data + start, '\n', std::size_t(size - start));
        if (!found) {
            if (buffer_.size() + (size - start) > maximumLineBytes_) {
                result.lineTooLong = true;
                break;
            }
            buffer_.append(data + start, size - start);
            break;
        }
        const qsizetype end = static_cast<const char*>(found) - data;
        if (buffer_.size() + (end - start) > maximumLineBytes_) {
            result.lineTooLong = true;
            break;
        }
        buffer_.append(data + start, end - start);
        if (!buffer_.isEmpty())
            result.lines.push_back(std::move(buffer_));
        buffer_ = QByteArray();
        start = end + 1;
    }
    if (result.lineTooLong) {
        failed_ = true;
        buffer_ = QByteArray();
    }
    return result;
}

} // namespace vidmira
