#include "platform/audio/simulated/SimulatedAudioSystem.h"
#include "platform/dispatch/Mutex.h"

#include <algorithm>
#include <vector>

namespace vidmira::platform::simulated {

namespace {

class SimulatedPassThrough;

} // namespace

struct SimulatedAudioSystem::State {
    mutable threading::Mutex mutex{"SimulatedAudioSystem.mutex"};
    std::vector<AudioDeviceRecord> devices;
    std::optional<AudioListFailure> listFailure;
    std::map<ObserverId, std::function<void()>> observers;
    ObserverId nextObserver = 1;
    std::optional<bool> accessAnswer = true;
    std::vector<std::function<void(bool)>> pendingRequests;
    int requests = 0;
    std::optional<std::string> startError;
    std::vector<std::weak_ptr<SimulatedPassThrough>> running;
    std::optional<std::string> lastUID;
};

namespace {

class SimulatedPassThrough final : public AudioPassThrough {
public:
    explicit SimulatedPassThrough(FailureHandler onFailure) : onFailure_(std::move(onFailure)) {}
    AudioStreamFormat format() const override { return {48000, 2}; }
    void setTap(Tap tap) override
    {
        std::lock_guard lock(mutex_);
        tap_ = std::move(tap);
    }
    void feed(const float* samples, std::size_t frames)
    {
        Tap tap;
        {
            std::lock_guard lock(mutex_);
            tap = tap_;
        }
        if (tap)
            tap(samples, frames);
    }
    void fail(const std::string& reason)
    {
        if (onFailure_)
            onFailure_(reason);
    }

private:
    threading::Mutex mutex_{"SimulatedPassThrough.mutex"};
    Tap tap_;
    FailureHandler onFailure_;
};

std::vector<std::shared_ptr<SimulatedPassThrough>> alive(SimulatedAudioSystem::State& state)
{
    std::lock_guard lock(state.mutex);
    std::vector<std::shared_ptr<SimulatedPassThrough>> result;
    for (const auto& weak : state.running) {
        if (auto strong = weak.lock())
            result.push_back(strong);
    }
    return result;
}

} // namespace

SimulatedAudioSystem::SimulatedAudioSystem() : state_(std::make_shared<State>()) {}

SimulatedAudioSystem::~SimulatedAudioSystem() = default;

AudioDeviceList SimulatedAudioSystem::devices()
{
    std::lock_guard lock(state_->mutex);
    AudioDeviceList list;
    list.failure = state_->listFailure;
    if (!list.failure)
        list.devices = state_->devices;
    return list;
}

AudioSystem::ObserverId SimulatedAudioSystem::addDeviceListObserver(std::function<void()> handler)
{
    std::lock_guard lock(state_->mutex);
    const ObserverId id = state_->nextObserver++;
    state_->observers.emplace(id, std::move(handler));
    return id;
}

void SimulatedAudioSystem::removeDeviceListObserver(ObserverId id)
{
    std::lock_guard lock(state_->mutex);
    state_->observers.erase(id);
}

void SimulatedAudioSystem::requestMicrophoneAccess(std::function<void(bool granted)> answer)
{
    std::optional<bool> granted;
    {
        std::lock_guard lock(state_->mutex);
        ++state_->requests;
        granted = state_->accessAnswer;
        if (!granted)
            state_->pendingRequests.push_back(answer);
    }
    if (granted)
        answer(*granted);
}

AudioPassThroughPtr SimulatedAudioSystem::startPassThrough(const std::string& uid,
                                                           AudioPassThrough::FailureHandler onFailure)
{
    std::lock_guard lock(state_->mutex);
    if (state_->startError)
        throw AudioError(*state_->startError);
    auto passThrough = std::make_shared<SimulatedPassThrough>(std::move(onFailure));
    state_->running.push_back(passThrough);
    state_->lastUID = uid;
    return passThrough;
}

void SimulatedAudioSystem::setDevices(std::vector<AudioDeviceRecord> devices)
{
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard lock(state_->mutex);
        state_->devices = std::move(devices);
        for (const auto& [id, handler] : state_->observers)
            observers.push_back(handler);
    }
    for (const auto& handler : observers)
        handler();
}

AudioDeviceRecord SimulatedAudioSystem::input(std::uint32_t id, std::string uid, std::string name, int channels)
{
    AudioDeviceRecord record;
    record.id = id;
    record.uid = std::move(uid);
    record.name = std::move(name);
    record.hasInputStreams = true;
    record.inputChannels = channels;
    return record;
}

void SimulatedAudioSystem::failListing(std::optional<AudioListFailure> failure)
{
    std::lock_guard lock(state_->mutex);
    state_->listFailure = failure;
}

void SimulatedAudioSystem::answerAccessWith(std::optional<bool> granted)
{
    std::lock_guard lock(state_->mutex);
    state_->accessAnswer = granted;
}

void SimulatedAudioSystem::answerPendingRequest(bool granted)
{
    std::vector<std::function<void(bool)>> pending;
    {
        std::lock_guard lock(state_->mutex);
        pending.swap(state_->pendingRequests);
    }
    for (const auto& answer : pending)
        answer(granted);
}

int SimulatedAudioSystem::accessRequests() const
{
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

void SimulatedAudioSystem::failPassThroughStart(std::optional<std::string> error)
{
    std::lock_guard lock(state_->mutex);
    state_->startError = std::move(error);
}

int SimulatedAudioSystem::runningPassThroughs() const
{
    return static_cast<int>(alive(*state_).size());
}

std::optional<std::string> SimulatedAudioSystem::lastPassThroughUID() const
{
    std::lock_guard lock(state_->mutex);
    return state_->lastUID;
}

void SimulatedAudioSystem::feed(const float* samples, std::size_t frameCount)
{
    for (const auto& passThrough : alive(*state_))
        passThrough->feed(samples, frameCount);
}

void SimulatedAudioSystem::failRunningPassThroughs(const std::string& reason)
{
    for (const auto& passThrough : alive(*state_))
        passThrough->fail(reason);
}

} // namespace vidmira::platform::simulated
