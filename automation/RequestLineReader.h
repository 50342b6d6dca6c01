#pragma once

#include <QByteArray>

#include <vector>

namespace vidmira {

// Cuts the bytes of one connection into request lines at each line feed. Empty lines are
// skipped; a carriage return before the line feed stays in the line (JSON whitespace).
// A line longer than the bound, finished or not, ends the connection's reading: a peer
// that never sends a line feed must not make the buffer grow without end.
class RequestLineReader {
public:
    static constexpr qsizetype defaultMaximumLineBytes = 16 * 1024 * 1024;

    explicit RequestLineReader(qsizetype maximumLineBytes = defaultMaximumLineBytes);

    struct Result {
        std::vector<QByteArray> lines; // complete, non-empty, in order
        bool lineTooLong = false;      // after the lines above; nothing more is read
    };

    // Takes the bytes of one read. After a result with lineTooLong, later calls return nothing.
    Result append(const char* data, qsizetype size);
    Result append(const QByteArray& bytes) { return append(bytes.constData(), bytes.size()); }

    // Bytes received after the last line feed (dropped when the peer closes).
    qsizetype pendingBytes() const { return buffer_.size(); }

private:
    qsizetype maximumLineBytes_;
    QByteArray buffer_;
    bool failed_ = false;
};

} // namespace vidmira
