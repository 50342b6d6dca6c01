#pragma once

namespace vidmira::mcp {

// Waits until fd is ready for the poll events asked for, or until the process clock
// reaches deadline (seconds of uptime). Returns false at the deadline. The wait goes in
// short slices and rereads the clock after each, so a test's virtual clock can end it.
bool waitForDescriptor(int fd, short events, double deadline);

} // namespace vidmira::mcp
