#include "platform/video/simulated/SimulatedCaptureSession.h"

#include "platform/dispatch/SerialQueue.h"
#include "platform/time/Clock.h"
#include "platform/video/CaptureSessionPreset.h"
#include "platform/video/VideoDataOutput.h"
#include "platform/video/simulated/SimulatedCaptureDevice.h"
#include "platform/dispatch/Mutex.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace vidmira::platform::simulated {

struct SimulatedCaptureSession::State {
    mutable threading::Mutex mutex{"SimulatedCaptureSession.mutex"};
    std::vector<CaptureInputPtr> inputs;
    std::vector<CaptureOutputPtr> outputs;
    std::string preset = sessionpreset::high;
    std::set<std::string> refusedPresets;
    bool refusesOutputs = false;
    int depth = 0;
    int commits = 0;
    int starts = 0;
    int stops = 0;
    std::atomic<bool> running{false};
    std::uint64_t generation = 0; // a stop or restart makes older ticks void
    std::uint64_t frameIndex = 0;
    double nextDeadline = 0; // frames keep their pace even when a tick runs late
    TimerId timer = 0;
    SerialQueue* reader = nullptr;
    RuntimeErrorHandler onRuntimeError;
};

namespace {

using StatePtr = std::shared_ptr<SimulatedCaptureSession::State>;

std::shared_ptr<SimulatedCaptureDevice> firstVideoDevice(const SimulatedCaptureSession::State& state)
{
    for (const auto& input : state.inputs) {
        if (input->hasMediaType(MediaType::video))
            return std::dynamic_pointer_cast<SimulatedCaptureDevice>(input->device());
    }
    return nullptr;
}

void scheduleTick(const StatePtr& state, double delay, std::uint64_t generation);

// Runs on the reader queue: makes one frame, hands it on and schedules the next.
void produceFrame(const StatePtr& state, std::uint64_t generation)
{
    std::shared_ptr<SimulatedCaptureDevice> device;
    std::vector<std::shared_ptr<VideoDataOutput>> outputs;
    std::uint64_t index = 0;
    {
        std::lock_guard lock(state->mutex);
        if (!state->running || generation != state->generation)
            return;
        device = firstVideoDevice(*state);
        for (const auto& output : state->outputs) {
            if (auto video = std::dynamic_pointer_cast<VideoDataOutput>(output))
                outputs.push_back(video);
        }
        index = state->frameIndex++;
    }
    double interval = 1.0 / 30.0;
    if (device) {
        const auto recipe = device->frameRecipe();
        interval = recipe.interval;
        if (recipe.produce && !outputs.empty()) {
            auto frame = VideoFrame::allocate(recipe.width, recipe.height, pixelformat::bgra,
                                              std::size_t(recipe.width) * 4);
            if (recipe.painter)
                recipe.painter(*frame, index);
            frame->setColorTags(recipe.colorTags);
            frame->setPresentationTime(processClock().uptime());
            FramePtr shared = std::move(frame);
            // Handed on under the session's lock, and only while the device is still its
            // input: once removeInput returns, no frame of the removed device follows, as
            // with a real device whose stream has stopped.
            std::lock_guard lock(state->mutex);
            if (state->running && generation == state->generation && firstVideoDevice(*state) == device) {
                for (const auto& output : outputs)
                    output->deliver(shared);
            }
        }
    }
    double delay;
    {
        std::lock_guard lock(state->mutex);
        state->nextDeadline += interval;
        delay = std::max(0.0, state->nextDeadline - processClock().uptime());
    }
    scheduleTick(state, delay, generation);
}

void scheduleTick(const StatePtr& state, double delay, std::uint64_t generation)
{
    std::weak_ptr<SimulatedCaptureSession::State> weak = state;
    const TimerId id = processClock().schedule(delay, [weak, generation] {
        auto locked = weak.lock();
        if (!locked)
            return;
        std::lock_guard lock(locked->mutex);
        if (locked->reader && locked->running && generation == locked->generation)
            locked->reader->async([weak, generation] {
                if (auto alive = weak.lock())
                    produceFrame(alive, generation);
            });
    });
    std::lock_guard lock(state->mutex);
    state->timer = id;
}

template <typename Item>
bool contains(const std::vector<Item>& items, const Item& item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

} // namespace

SimulatedCaptureSession::SimulatedCaptureSession()
    : state_(std::make_shared<State>()), reader_(std::make_unique<SerialQueue>("Vidmira.SimulatedCapture"))
{
    state_->reader = reader_.get();
}

SimulatedCaptureSession::~SimulatedCaptureSession()
{
    stopRunning();
    {
        std::lock_guard lock(state_->mutex);
        state_->reader = nullptr;
    }
    reader_->sync([] {});
}

std::vector<CaptureInputPtr> SimulatedCaptureSession::inputs() const
{
    std::lock_guard lock(state_->mutex);
    return state_->inputs;
}

std::vector<CaptureOutputPtr> SimulatedCaptureSession::outputs() const
{
    std::lock_guard lock(state_->mutex);
    return state_->outputs;
}

bool SimulatedCaptureSession::canAddInput(const CaptureInputPtr& input) const
{
    if (!input || !input->device())
        return false;
    auto device = std::dynamic_pointer_cast<SimulatedCaptureDevice>(input->device());
    if (device && (device->isRefusedBySession() || !device->isConnected()))
        return false;
    std::lock_guard lock(state_->mutex);
    if (contains(state_->inputs, input))
        return false;
    // One video stream per session, as one V4L2 node streams into one reader.
    if (input->hasMediaType(MediaType::video) && firstVideoDevice(*state_))
        return false;
    return true;
}

void SimulatedCaptureSession::addInput(CaptureInputPtr input)
{
    if (!canAddInput(input))
        return;
    std::lock_guard lock(state_->mutex);
    state_->inputs.push_back(std::move(input));
}

void SimulatedCaptureSession::removeInput(const CaptureInputPtr& input)
{
    std::lock_guard lock(state_->mutex);
    std::erase(state_->inputs, input);
}

bool SimulatedCaptureSession::canAddOutput(const CaptureOutputPtr& output) const
{
    std::lock_guard lock(state_->mutex);
    return output && !state_->refusesOutputs && !contains(state_->outputs, output);
}

void SimulatedCaptureSession::addOutput(CaptureOutputPtr output)
{
    if (!canAddOutput(output))
        return;
    std::lock_guard lock(state_->mutex);
    state_->outputs.push_back(std::move(output));
}

void SimulatedCaptureSession::removeOutput(const CaptureOutputPtr& output)
{
    std::lock_guard lock(state_->mutex);
    std::erase(state_->outputs, output);
}

bool SimulatedCaptureSession::canSetPreset(const std::string& preset) const
{
    std::lock_guard lock(state_->mutex);
    return !state_->refusedPresets.contains(preset);
}

std::string SimulatedCaptureSession::preset() const
{
    std::lock_guard lock(state_->mutex);
    return state_->preset;
}

void SimulatedCaptureSession::setPreset(const std::string& preset)
{
    std::lock_guard lock(state_->mutex);
    if (!state_->refusedPresets.contains(preset))
        state_->preset = preset;
}

void SimulatedCaptureSession::beginConfiguration()
{
    std::lock_guard lock(state_->mutex);
    ++state_->depth;
}

void SimulatedCaptureSession::commitConfiguration()
{
    std::lock_guard lock(state_->mutex);
    if (state_->depth > 0)
        --state_->depth;
    ++state_->commits;
}

void SimulatedCaptureSession::startRunning()
{
    std::uint64_t generation;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->running)
            return;
        state_->running = true;
        ++state_->starts;
        generation = ++state_->generation;
        state_->nextDeadline = processClock().uptime();
    }
    scheduleTick(state_, 0, generation);
}

void SimulatedCaptureSession::stopRunning()
{
    TimerId timer = 0;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->running)
            return;
        state_->running = false;
        ++state_->stops;
        ++state_->generation;
        timer = state_->timer;
    }
    processClock().cancel(timer);
}

bool SimulatedCaptureSession::isRunning() const
{
    return state_->running;
}

void SimulatedCaptureSession::refuseOutputs(bool refused)
{
    std::lock_guard lock(state_->mutex);
    state_->refusesOutputs = refused;
}

void SimulatedCaptureSession::refusePreset(const std::string& preset)
{
    std::lock_guard lock(state_->mutex);
    state_->refusedPresets.insert(preset);
}

int SimulatedCaptureSession::configurationDepth() const
{
    std::lock_guard lock(state_->mutex);
    return state_->depth;
}

int SimulatedCaptureSession::commitCount() const
{
    std::lock_guard lock(state_->mutex);
    return state_->commits;
}

int SimulatedCaptureSession::startCount() const
{
    std::lock_guard lock(state_->mutex);
    return state_->starts;
}

int SimulatedCaptureSession::stopCount() const
{
    std::lock_guard lock(state_->mutex);
    return state_->stops;
}

void SimulatedCaptureSession::flushFrames()
{
    reader_->sync([] {});
}

void SimulatedCaptureSession::setRuntimeErrorHandler(RuntimeErrorHandler handler)
{
    std::lock_guard lock(state_->mutex);
    state_->onRuntimeError = std::move(handler);
}

void SimulatedCaptureSession::failStream(const CaptureError& error)
{
    RuntimeErrorHandler handler;
    {
        std::lock_guard lock(state_->mutex);
        handler = state_->onRuntimeError;
    }
    if (handler)
        reader_->sync([&] { handler(error); });
}

} // namespace vidmira::platform::simulated
