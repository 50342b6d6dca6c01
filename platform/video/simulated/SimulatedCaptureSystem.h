#pragma once

#include "platform/video/CaptureSystem.h"
#include "platform/video/DeviceObserverList.h"
#include "platform/video/simulated/SimulatedCaptureDevice.h"
#include "platform/video/simulated/SimulatedCaptureSession.h"
#include "platform/dispatch/Mutex.h"

#include <map>
#include <mutex>
#include <vector>

namespace vidmira::platform::simulated {

// The machine's capture devices as a test or the test bed scripts them. Device events are
// reported on the thread that calls plugIn/unplug/replug.
class SimulatedCaptureSystem final : public CaptureSystem {
public:
    std::vector<CaptureDevicePtr> videoDevices() override;
    std::unique_ptr<CaptureSession> makeSession() override;
    CaptureAuthorization authorization(MediaType type) const override;
    ObserverId addDeviceObserver(DeviceEventHandler handler) override;
    void removeDeviceObserver(ObserverId id) override;

    // --- Scripting -------------------------------------------------------------------

    // A device present from the start: listed, no event.
    SimulatedCaptureDevicePtr addDevice(SimulatedDeviceSpec spec);
    // Lists an already listed device once more, as a discovery that reports a device twice.
    void listAgain(const SimulatedCaptureDevicePtr& device);
    // A device that arrives now: listed, then a connected event.
    SimulatedCaptureDevicePtr plugIn(SimulatedDeviceSpec spec);
    // The device leaves the list, stops streaming, then a disconnected event.
    void unplug(const std::string& uniqueID);
    // The device last unplugged under uniqueID comes back as a new object with its spec.
    SimulatedCaptureDevicePtr replug(const std::string& uniqueID);
    // An event without any change to the list (a device the system reports but does not list).
    void announce(CaptureDeviceEvent event, const CaptureDevicePtr& device);

    SimulatedCaptureDevicePtr device(const std::string& uniqueID) const;
    void setAuthorization(MediaType type, CaptureAuthorization status);

    // The sessions made so far that still exist, oldest first.
    std::vector<SimulatedCaptureSession*> sessions() const;
    // Waits until the frames already due of every session have reached their outputs' queues.
    void flushFrames();

private:
    class TrackedSession;

    mutable threading::Mutex mutex_{"SimulatedCaptureSystem.mutex"};
    std::vector<SimulatedCaptureDevicePtr> devices_;
    std::map<std::string, SimulatedDeviceSpec> unplugged_;
    DeviceObserverList observers_;
    CaptureAuthorization camera_ = CaptureAuthorization::authorized;
    CaptureAuthorization microphone_ = CaptureAuthorization::authorized;
    std::vector<SimulatedCaptureSession*> sessions_;
};

} // namespace vidmira::platform::simulated
