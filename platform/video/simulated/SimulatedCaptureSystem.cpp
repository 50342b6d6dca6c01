#include "platform/video/simulated/SimulatedCaptureSystem.h"

#include <algorithm>

namespace vidmira::platform::simulated {

// A session that leaves the system's list when it goes.
class SimulatedCaptureSystem::TrackedSession final : public CaptureSession {
public:
    TrackedSession(SimulatedCaptureSystem& system) : system_(system)
    {
        std::lock_guard lock(system_.mutex_);
        system_.sessions_.push_back(&session_);
    }
    ~TrackedSession() override
    {
        std::lock_guard lock(system_.mutex_);
        std::erase(system_.sessions_, &session_);
    }

    std::vector<CaptureInputPtr> inputs() const override { return session_.inputs(); }
    std::vector<CaptureOutputPtr> outputs() const override { return session_.outputs(); }
    bool canAddInput(const CaptureInputPtr& input) const override { return session_.canAddInput(input); }
    void addInput(CaptureInputPtr input) override { session_.addInput(std::move(input)); }
    void removeInput(const CaptureInputPtr& input) override { session_.removeInput(input); }
    bool canAddOutput(const CaptureOutputPtr& output) const override { return session_.canAddOutput(output); }
    void addOutput(CaptureOutputPtr output) override { session_.addOutput(std::move(output)); }
    void removeOutput(const CaptureOutputPtr& output) override { session_.removeOutput(output); }
    bool canSetPreset(const std::string& preset) const override { return session_.canSetPreset(preset); }
    std::string preset() const override { return session_.preset(); }
    void setPreset(const std::string& preset) override { session_.setPreset(preset); }
    void beginConfiguration() override { session_.beginConfiguration(); }
    void commitConfiguration() override { session_.commitConfiguration(); }
    void startRunning() override { session_.startRunning(); }
    void stopRunning() override { session_.stopRunning(); }
    bool isRunning() const override { return session_.isRunning(); }
    void setRuntimeErrorHandler(RuntimeErrorHandler handler) override
    {
        session_.setRuntimeErrorHandler(std::move(handler));
    }

private:
    SimulatedCaptureSystem& system_;
    SimulatedCaptureSession session_;
};

std::vector<CaptureDevicePtr> SimulatedCaptureSystem::videoDevices()
{
    std::lock_guard lock(mutex_);
    return {devices_.begin(), devices_.end()};
}

std::unique_ptr<CaptureSession> SimulatedCaptureSystem::makeSession()
{
    return std::make_unique<TrackedSession>(*this);
}

CaptureAuthorization SimulatedCaptureSystem::authorization(MediaType type) const
{
    std::lock_guard lock(mutex_);
    return type == MediaType::video ? camera_ : microphone_;
}

CaptureSystem::ObserverId SimulatedCaptureSystem::addDeviceObserver(DeviceEventHandler handler)
{
    return observers_.add(std::move(handler));
}

void SimulatedCaptureSystem::removeDeviceObserver(ObserverId id)
{
    observers_.remove(id);
}

SimulatedCaptureDevicePtr SimulatedCaptureSystem::addDevice(SimulatedDeviceSpec spec)
{
    auto device = std::make_shared<SimulatedCaptureDevice>(std::move(spec));
    std::lock_guard lock(mutex_);
    devices_.push_back(device);
    return device;
}

void SimulatedCaptureSystem::listAgain(const SimulatedCaptureDevicePtr& device)
{
    std::lock_guard lock(mutex_);
    devices_.push_back(device);
}

SimulatedCaptureDevicePtr SimulatedCaptureSystem::plugIn(SimulatedDeviceSpec spec)
{
    auto device = addDevice(std::move(spec));
    announce(CaptureDeviceEvent::connected, device);
    return device;
}

void SimulatedCaptureSystem::unplug(const std::string& uniqueID)
{
    std::vector<SimulatedCaptureDevicePtr> gone;
    {
        std::lock_guard lock(mutex_);
        for (const auto& device : devices_) {
            if (device->uniqueID() == uniqueID && std::find(gone.begin(), gone.end(), device) == gone.end())
                gone.push_back(device);
        }
        std::erase_if(devices_, [&](const auto& device) { return device->uniqueID() == uniqueID; });
        if (!gone.empty())
            unplugged_.insert_or_assign(uniqueID, gone.front()->spec());
    }
    for (const auto& device : gone) {
        device->markDisconnected();
        announce(CaptureDeviceEvent::disconnected, device);
    }
}

SimulatedCaptureDevicePtr SimulatedCaptureSystem::replug(const std::string& uniqueID)
{
    SimulatedDeviceSpec spec;
    {
        std::lock_guard lock(mutex_);
        auto it = unplugged_.find(uniqueID);
        if (it == unplugged_.end())
            return nullptr;
        spec = it->second;
    }
    return plugIn(std::move(spec));
}

void SimulatedCaptureSystem::announce(CaptureDeviceEvent event, const CaptureDevicePtr& device)
{
    observers_.notify(event, device);
}

SimulatedCaptureDevicePtr SimulatedCaptureSystem::device(const std::string& uniqueID) const
{
    std::lock_guard lock(mutex_);
    for (const auto& device : devices_) {
        if (device->uniqueID() == uniqueID)
            return device;
    }
    return nullptr;
}

void SimulatedCaptureSystem::setAuthorization(MediaType type, CaptureAuthorization status)
{
    std::lock_guard lock(mutex_);
    (type == MediaType::video ? camera_ : microphone_) = status;
}

std::vector<SimulatedCaptureSession*> SimulatedCaptureSystem::sessions() const
{
    std::lock_guard lock(mutex_);
    return sessions_;
}

void SimulatedCaptureSystem::flushFrames()
{
    for (auto* session : sessions())
        session->flushFrames();
}

} // namespace vidmira::platform::simulated
