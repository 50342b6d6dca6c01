#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vidmira::platform {

// One audio device of the sound server, as it reports it.
struct AudioDeviceRecord {
    std::uint32_t id = 0;                    // the server's index; changes when the device comes back
    std::optional<std::string> name;         // what users see; absent when the server gives none
    std::optional<std::string> uid;          // the persistent name; absent when the server gives none
    std::optional<std::string> modelUID;     // what kind of device it is; absent when unknown
    bool hasInputStreams = false;            // it delivers sound (a source)
    std::optional<int> inputChannels;        // absent when the channel layout cannot be read
    bool isMonitor = false;                  // it repeats what an output plays; not an input
};

// Why the device list could not be read.
enum class AudioListFailure {
    sizeUnreadable, // the server cannot be reached
    listUnreadable, // the server answered the listing with an error
    noAnswer,       // the server took the connection but did not answer in time
};

// How long a caller waits for the sound server at most, and what it hears when that
// time has passed: a server that accepts and never answers must not freeze the caller.
inline constexpr int soundServerAnswerMilliseconds = 2000;
inline constexpr char soundServerSilentText[] = "The sound server did not answer within 2 s.";

struct AudioDeviceList {
    std::optional<AudioListFailure> failure;
    std::vector<AudioDeviceRecord> devices; // in the server's order
};

// The stream format of a pass-through: interleaved 32-bit float.
struct AudioStreamFormat {
    int sampleRate = 48000;
    int channels = 2;
};

class AudioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sound from one input played to the default output while the object lives. A copy of
// every block read goes to the tap, on the layer's thread. When a stream fails the
// failure handler hears why, once, on the layer's thread.
class AudioPassThrough {
public:
    using Tap = std::function<void(const float* samples, std::size_t frameCount)>;
    using FailureHandler = std::function<void(const std::string& reason)>;

    virtual ~AudioPassThrough() = default;
    virtual AudioStreamFormat format() const = 0;
    // Replaces the tap; an empty one stops the copies. Any thread.
    virtual void setTap(Tap tap) = 0;
};

using AudioPassThroughPtr = std::shared_ptr<AudioPassThrough>;

// The machine's sound inputs: the list, its changes, and pass-throughs.
class AudioSystem {
public:
    using ObserverId = std::uint64_t;

    virtual ~AudioSystem() = default;

    // Every device the server knows now, inputs or not. Any thread; waits for the server,
    // at most soundServerAnswerMilliseconds.
    virtual AudioDeviceList devices() = 0;

    // The handler hears of every change of the device list, on a thread of the layer's
    // choosing; it must only hand the news on. A server that goes away and comes back is
    // such a change, each way: the layer connects again on its own while it has observers.
    virtual ObserverId addDeviceListObserver(std::function<void()> handler) = 0;
    virtual void removeDeviceListObserver(ObserverId id) = 0;

    // Asks whether sound input may be used; the answer arrives on any thread.
    virtual void requestMicrophoneAccess(std::function<void(bool granted)> answer) = 0;

    // Plays the input with the given persistent name to the default output at full
    // volume. Throws AudioError when the streams cannot be made, also when the server
    // does not answer within soundServerAnswerMilliseconds.
    virtual AudioPassThroughPtr startPassThrough(const std::string& uid, AudioPassThrough::FailureHandler onFailure) = 0;
};

using AudioSystemPtr = std::shared_ptr<AudioSystem>;

} // namespace vidmira::platform
