#pragma once

#include <functional>
#include <memory>

namespace vidmira::platform {

// A timer whose ticks run on the main thread, driven by the process clock (and so by
// virtual time in tests). Stopping it, or destroying it, guarantees that no tick that was
// still on its way runs afterwards. Use it from the main thread only.
class MainTimer {
public:
    MainTimer();
    ~MainTimer();
    MainTimer(const MainTimer&) = delete;
    MainTimer& operator=(const MainTimer&) = delete;

    // Replaces any running schedule. A repeating timer ticks every intervalSeconds,
    // counted from when the previous tick ran.
    void start(double intervalSeconds, bool repeating, std::function<void()> tick);
    void stop();
    bool isActive() const;

    struct State; // shared with the ticks on their way, so that stop() can disarm them

private:
    std::shared_ptr<State> state_;
};

} // namespace vidmira::platform
