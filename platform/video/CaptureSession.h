#pragma once

#include "platform/video/CaptureError.h"
#include "platform/video/CaptureInput.h"
#include "platform/video/CaptureOutput.h"

#include <functional>
#include <string>
#include <vector>

namespace vidmira::platform {

// One capture pipeline: the devices opened into it (inputs) and what it delivers into
// (outputs). While it runs, the frames of its first video input's device reach every
// VideoDataOutput it holds, converted into that output's pixel format, from a reader
// thread of the layer.
//
// A session is driven from one serial queue at a time (the capture engine's capture-
// session queue); only isRunning() may be asked from elsewhere. Graph and preset changes
// made between beginConfiguration() and commitConfiguration() take effect together at the
// outermost commit; pairs nest. Outside a configuration each change takes effect at once.
class CaptureSession {
public:
    virtual ~CaptureSession() = default;

    // In the order they were added.
    virtual std::vector<CaptureInputPtr> inputs() const = 0;
    virtual std::vector<CaptureOutputPtr> outputs() const = 0;

    // canAddInput refuses an input already added, or one the session cannot take beside
    // its other inputs (a second video input it cannot stream from).
    virtual bool canAddInput(const CaptureInputPtr& input) const = 0;
    virtual void addInput(CaptureInputPtr input) = 0;
    virtual void removeInput(const CaptureInputPtr& input) = 0;

    virtual bool canAddOutput(const CaptureOutputPtr& output) const = 0;
    virtual void addOutput(CaptureOutputPtr output) = 0;
    virtual void removeOutput(const CaptureOutputPtr& output) = 0;

    // A preset name of CaptureSessionPreset.h; a new session holds sessionpreset::high.
    virtual bool canSetPreset(const std::string& preset) const = 0;
    virtual std::string preset() const = 0;
    virtual void setPreset(const std::string& preset) = 0;

    virtual void beginConfiguration() = 0;
    virtual void commitConfiguration() = 0;

    // Both return when the session has started or stopped. A start that fails (the device
    // is busy or vanished) leaves the session running without frames and is reported
    // through the platform log; missing frames are the caller's sign.
    virtual void startRunning() = 0;
    virtual void stopRunning() = 0;
    virtual bool isRunning() const = 0;

    // Hears of a stream that fails while the session runs (EIO; ENODEV when the device
    // vanished), on a thread of the layer, once per failure; it must only hand the news
    // on. The session then runs without frames, as after a failed start.
    using RuntimeErrorHandler = std::function<void(const CaptureError& error)>;
    virtual void setRuntimeErrorHandler(RuntimeErrorHandler handler) = 0;
};

} // namespace vidmira::platform
