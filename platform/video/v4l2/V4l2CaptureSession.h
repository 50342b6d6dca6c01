#pragma once

#include "platform/video/CaptureSession.h"
#include "platform/dispatch/Mutex.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace vidmira::platform::v4l2 {

class V4l2CaptureInput;

// A session over V4L2 capture devices. While it runs, its first video input's node streams
// and the reader thread's BGRA frames go to every video data output that asks for BGRA.
// Graph changes inside a configuration take effect at the outermost commit: then the
// stream follows the first video input, stopping the old one before the new one starts.
// Inputs whose node has vanished are no longer listed and leave at the next change.
class V4l2CaptureSession final : public CaptureSession {
public:
    V4l2CaptureSession();
    ~V4l2CaptureSession() override;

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

    struct Fanout;

private:
    static bool isLive(const CaptureInputPtr& input);
    void pruneVanishedLocked();
    void reconcileLocked();
    std::shared_ptr<V4l2CaptureInput> firstVideoInputLocked() const;

    mutable threading::Mutex mutex_{"V4l2CaptureSession.mutex"};
    std::vector<CaptureInputPtr> inputs_;
    std::vector<CaptureOutputPtr> outputs_;
    std::string preset_;
    int depth_ = 0;
    std::atomic<bool> running_{false};
    std::shared_ptr<V4l2CaptureInput> streaming_;
    std::shared_ptr<Fanout> fanout_;
};

} // namespace vidmira::platform::v4l2
