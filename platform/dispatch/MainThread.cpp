#include "platform/dispatch/MainThread.h"

#include "platform/log/PlatformLog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <exception>

namespace vidmira::platform {

namespace {

std::atomic<std::size_t> pendingWork{0};

} // namespace

bool isMainThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void postToMain(std::function<void()> work)
{
    auto* app = QCoreApplication::instance();
    if (!app) {
        logLine("Main-thread work dropped: no application object.");
        return;
    }
    ++pendingWork;
    QMetaObject::invokeMethod(
        app,
        [work = std::move(work)] {
            // Counted as done when it starts: work it posts in turn is counted anew.
            --pendingWork;
            try {
                work();
            } catch (const std::exception& error) {
                logLine(std::string("Main-thread work failed: ") + error.what());
            } catch (...) {
                logLine("Main-thread work failed with an unknown exception.");
            }
        },
        Qt::QueuedConnection);
}

std::size_t pendingMainWork()
{
    return pendingWork.load();
}

} // namespace vidmira::platform
