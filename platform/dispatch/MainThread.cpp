#include "platform/dispatch/MainThread.h"

#include "platform/log/PlatformLog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <exception>

namespace vidmira::platform {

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
    QMetaObject::invokeMethod(
        app,
        [work = std::move(work)] {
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

} // namespace vidmira::platform
