#pragma once

#include <functional>

namespace vidmira::platform {

// True on the thread that runs the Qt event loop (the main thread).
bool isMainThread();

// Queues work for the main thread's event loop; callable from any thread, also from the
// main thread itself (the work then runs on a later turn of the loop). An exception that
// escapes the work is caught and logged. Without an application object the work cannot
// run; that is logged and the work is dropped.
void postToMain(std::function<void()> work);

} // namespace vidmira::platform
