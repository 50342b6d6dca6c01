#include "platform/dispatch/ThreadingChecks.h"

#include "platform/dispatch/MainThread.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vidmira::threading {

namespace {

thread_local bool runningSessionWork = false;
// A raw mutex on purpose: the checks report through it, so it cannot be a checked one.
std::mutex& handlerMutex()
{
    static std::mutex mutex;
    return mutex;
}

ViolationHandler& handler()
{
    static ViolationHandler current;
    return current;
}

} // namespace

void setViolationHandler(ViolationHandler replacement)
{
    std::lock_guard lock(handlerMutex());
    handler() = std::move(replacement);
}

void reportViolation(const char* rule)
{
    ViolationHandler current;
    {
        std::lock_guard lock(handlerMutex());
        current = handler();
    }
    if (current) {
        current(rule);
        return;
    }
    std::fprintf(stderr, "Threading rule broken: %s\n", rule);
    std::abort();
}

SessionQueueScope::SessionQueueScope() : previous_(runningSessionWork)
{
    runningSessionWork = true;
}

SessionQueueScope::~SessionQueueScope()
{
    runningSessionWork = previous_;
}

bool onSessionQueue()
{
    return runningSessionWork;
}

void expectMainThreadChecked(const char* what)
{
    // Without an application object there is no main loop to be on (plain unit tests).
    if (runningSessionWork || (QCoreApplication::instance() && !platform::isMainThread()))
        reportViolation((std::string("main thread only: ") + what).c_str());
}

void expectNoLockHeldChecked(const char* what)
{
    if (snapshotLocksHeld() != 0)
        reportViolation((std::string("call out under a snapshot lock: ") + what).c_str());
}

void expectNoLockHeldAcrossWaitChecked(const char* what)
{
    if (const char* name = innermostLockHeld())
        reportViolation((std::string("wait under lock ") + name + ": " + what).c_str());
}

} // namespace vidmira::threading
