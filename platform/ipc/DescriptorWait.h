#pragma once

#include <limits>

namespace vidmira::platform::ipc {

// A deadline that never comes, for waits that end only with the descriptor.
inline constexpr double noDeadline = std::numeric_limits<double>::infinity();

// Waits until fd is ready for the poll events asked for, or until the process clock
// reaches deadline (seconds of uptime). Returns false at the deadline. The wait goes in
// short slices and rereads the clock after each, so a test's virtual clock can end it.
bool waitForDescriptor(int fd, short events, double deadline);

// Pauses for a moment (a few milliseconds, never past deadline) before something is tried
// again that no descriptor can signal, such as a connect to a listener whose backlog is full.
void pauseBriefly(double deadline);

} // namespace vidmira::platform::ipc
