#pragma once

#include <QByteArray>

namespace vidmira::mcp {

// Writes every byte to a connected non-blocking socket before the process-clock deadline.
// A peer that has gone yields an error, never a signal. Throws BridgeError (transport)
// "IPC write failed: <reason>.".
void writeAll(int fd, const QByteArray& bytes, double deadline);

// Reads up to the first line feed and returns the bytes before it; whatever follows in the
// same chunk is dropped. Throws BridgeError (transport) when the peer closes first, when
// the deadline passes, or when the line grows beyond limitBytes.
QByteArray readLine(int fd, double deadline, qsizetype limitBytes);

} // namespace vidmira::mcp
