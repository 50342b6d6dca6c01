#include "ui/CoalescedRebuild.h"

#include "platform/dispatch/MainThread.h"

namespace vidmira::ui {

CoalescedRebuild::CoalescedRebuild(QObject& owner, std::function<void()> rebuild)
    : owner_(&owner)
    , rebuild_(std::move(rebuild))
{
}

void CoalescedRebuild::request()
{
    if (queued_)
        return;
    queued_ = true;
    // The owner holds this object: while the owner lives, so does this.
    platform::postToMain([owner = owner_, self = this] {
        if (!owner)
            return;
        self->queued_ = false;
        self->rebuild_();
    });
}

} // namespace vidmira::ui
