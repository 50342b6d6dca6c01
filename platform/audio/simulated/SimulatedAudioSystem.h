#pragma once

#include "platform/audio/AudioSystem.h"

#include <map>
#include <mutex>
#include <optional>

namespace vidmira::platform::simulated {

// Sound inputs scripted by tests and the test bed. Its pass-throughs play nothing; they
// count the blocks fed to them and hand them to the tap.
class SimulatedAudioSystem final : public AudioSystem {
public:
    SimulatedAudioSystem();
    ~SimulatedAudioSystem() override;

    AudioDeviceList devices() override;
    ObserverId addDeviceListObserver(std::function<void()> handler) override;
    void removeDeviceListObserver(ObserverId id) override;
    void requestMicrophoneAccess(std::function<void(bool granted)> answer) override;
    AudioPassThroughPtr startPassThrough(const std::string& uid, AudioPassThrough::FailureHandler onFailure) override;

    // --- Scripting -------------------------------------------------------------------

    // Replaces the list and tells the observers, on the calling thread.
    void setDevices(std::vector<AudioDeviceRecord> devices);
    // An input as the test bed describes one: two channels, a source.
    static AudioDeviceRecord input(std::uint32_t id, std::string uid, std::string name, int channels = 2);
    void failListing(std::optional<AudioListFailure> failure);
    // The answer requestMicrophoneAccess gives; absent keeps the request waiting.
    void answerAccessWith(std::optional<bool> granted);
    // Calls the waiting request's answer.
    void answerPendingRequest(bool granted);
    int accessRequests() const;
    void failPassThroughStart(std::optional<std::string> error);

    // The pass-throughs running now.
    int runningPassThroughs() const;
    std::optional<std::string> lastPassThroughUID() const;
    // Feeds sound to every running pass-through, as if the input delivered it.
    void feed(const float* samples, std::size_t frameCount);
    // Makes every running pass-through fail with the reason.
    void failRunningPassThroughs(const std::string& reason);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace vidmira::platform::simulated
