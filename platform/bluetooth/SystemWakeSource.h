#pragma once

#include <functional>
#include <memory>

namespace vidmira::platform {

// Tells when the computer has woken from sleep: a Bluetooth link that looks alive after a
// sleep is often dead, so its owner rebuilds it.
class SystemWakeSource {
public:
    virtual ~SystemWakeSource() = default;
    // onWake runs on the main thread after each wake. Replaces an earlier handler.
    virtual void setWakeHandler(std::function<void()> onWake) = 0;
};

// The machine's own: logind's PrepareForSleep(false) on the system bus. Without a system bus
// it never fires, and says so once in the log.
std::unique_ptr<SystemWakeSource> makeSystemWakeSource();

// A source that fires only when told to: tests and the test bed.
class ManualWakeSource final : public SystemWakeSource {
public:
    void setWakeHandler(std::function<void()> onWake) override { onWake_ = std::move(onWake); }
    void wake()
    {
        if (onWake_)
            onWake_();
    }

private:
    std::function<void()> onWake_;
};

} // namespace vidmira::platform
