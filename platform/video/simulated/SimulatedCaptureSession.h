#pragma once

#include "platform/video/CaptureSession.h"

#include <memory>
#include <set>
#include <string>

namespace vidmira::platform {
class SerialQueue;
}

namespace vidmira::platform::simulated {

// A session over simulated devices. While it runs, the process clock paces its frames at
// the device's active frame duration; each frame is made on the session's own reader
// queue and handed to its video data outputs, as a driver's reader thread would.
class SimulatedCaptureSession final : public CaptureSession {
public:
    SimulatedCaptureSession();
    ~SimulatedCaptureSession() override;

    std::vector<CaptureInputPtr> inputs() const override;
    std::vector<CaptureOutputPtr> outputs() const override;
    bool canAddInput(const CaptureInputPtr& input) const override;
    void addInput(CaptureInputPtr input) override;
    void removeInput(const CaptureInputPtr& input) override;
    bool canAddOutput(const CaptureOutputPtr& output) const override;
    void addOutput(CaptureOutputPtr output) override;
    void removeOutput(const CaptureOutputPtr& output) override;
    bool canSetPreset(const std::string& preset) const override;
    std::string preset() const override;
    void setPreset(const std::string& preset) override;
    void beginConfiguration() override;
    void commitConfiguration() override;
    void startRunning() override;
    void stopRunning() override;
    bool isRunning() const override;
    void setRuntimeErrorHandler(RuntimeErrorHandler handler) override;

    // --- Scripting and observation ---------------------------------------------------
    void refuseOutputs(bool refused);
    void refusePreset(const std::string& preset);
    int configurationDepth() const;
    int commitCount() const;
    int startCount() const;
    int stopCount() const;
    // Waits until every frame already due has reached the outputs' queues.
    void flushFrames();
    // The stream fails as a driver's would: the runtime-error handler hears of it on the
    // reader queue (before this returns). Frames go on as the device's knobs say; a test
    // that wants them gone stops them on the device.
    void failStream(const CaptureError& error);

    struct State;

private:
    std::shared_ptr<State> state_;
    std::unique_ptr<SerialQueue> reader_;
};

} // namespace vidmira::platform::simulated
