#pragma once

namespace vidmira::platform {

// Blocks the calling thread for the given seconds of the process clock, so that under a
// test's virtual clock the wait ends when the test advances time.
void sleepOnProcessClock(double seconds);

} // namespace vidmira::platform
