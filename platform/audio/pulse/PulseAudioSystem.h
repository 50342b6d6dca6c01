#pragma once

#include "platform/audio/AudioSystem.h"

#include <chrono>
#include <memory>
#include <string>

namespace vidmira::platform::pulse {

// The sound server through libpulse: one connection with its own thread, made on first
// use and made again when the server went away: by the next caller, and, while someone
// observes the device list, by the connection's thread on its own, with a pause between
// tries. Sources are the inputs (their index the id, their description the name, their
// name the persistent uid); monitor sources are marked as such. Loads no server module,
// so nothing of ours outlives the program.
class PulseAudioSystem final : public AudioSystem {
public:
    // server: a server address, or empty for the user's default. answerLimit: how long a
    // caller waits for the server at most.
    explicit PulseAudioSystem(std::string server = {},
                              std::chrono::milliseconds answerLimit = std::chrono::milliseconds(soundServerAnswerMilliseconds));
    ~PulseAudioSystem() override;

    AudioDeviceList devices() override;
    ObserverId addDeviceListObserver(std::function<void()> handler) override;
    void removeDeviceListObserver(ObserverId id) override;
    // Linux asks no question for sound input: the answer is yes.
    void requestMicrophoneAccess(std::function<void(bool granted)> answer) override;
    AudioPassThroughPtr startPassThrough(const std::string& uid, AudioPassThrough::FailureHandler onFailure) override;

    struct Connection;

private:
    std::shared_ptr<Connection> connection_;
};

} // namespace vidmira::platform::pulse
