#pragma once

#include <QByteArray>

namespace vidmira::platform::ipc {

// Writes every byte to a connected socket before the process-clock deadline. A peer that
// has gone yields an error, never a signal. Throws SocketError (writeFailed; ETIMEDOUT
// when the deadline passes).
void writeAll(int fd, const QByteArray& bytes, double deadline);

// Reads up to the first line feed and returns the bytes before it; whatever follows in the
// same chunk is dropped. Throws SocketError: closedByPeer when the peer closes first,
// timedOut when the deadline passes, lineTooLong when the line grows beyond limitBytes.
QByteArray readLine(int fd, double deadline, qsizetype limitBytes);

} // namespace vidmira::platform::ipc
