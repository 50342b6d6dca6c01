#pragma once

#include <QPointer>

#include <cstddef>
#include <functional>
#include <utility>

namespace vidmira::platform {

// True on the thread that runs the Qt event loop (the main thread).
bool isMainThread();

// Queues work for the main thread's event loop; callable from any thread, also from the
// main thread itself (the work then runs on a later turn of the loop). An exception that
// escapes the work is caught and logged. Without an application object the work cannot
// run; that is logged and the work is dropped.
void postToMain(std::function<void()> work);

// How many works posted with postToMain have not run yet. A test bed that drives the main
// loop by hand waits for 0 to know the main thread has nothing left to do.
std::size_t pendingMainWork();

// Runs work(object) on the main thread: at once when already there, else posted. A posted
// call is dropped when the object is gone by the time it would run.
template <typename Object, typename Work>
void runOnMain(Object* object, Work work)
{
    if (isMainThread()) {
        work(*object);
        return;
    }
    postToMain([guard = QPointer<Object>(object), work = std::move(work)]() mutable {
        if (guard)
            work(*guard);
    });
}

} // namespace vidmira::platform
