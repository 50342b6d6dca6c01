#pragma once

#include "platform/video/CaptureDevice.h"
#include "platform/video/CaptureInput.h"
#include "platform/video/CaptureOutput.h"
#include "platform/video/CaptureSession.h"

#include <vector>

namespace vidmira {

bool isVideoInput(const platform::CaptureInputPtr& input);
bool isVideoOutput(const platform::CaptureOutputPtr& output);

// The session's video inputs, in the order they were added.
std::vector<platform::CaptureInputPtr> videoInputs(const platform::CaptureSession& session);

// Whether input streams from device: by the device object, never by its uniqueID. A device
// plugged in again is a new object under the same uniqueID, and the old object's input
// streams from nothing.
bool streamsFrom(const platform::CaptureInputPtr& input, const platform::CaptureDevicePtr& device);

// The input among inputs that streams from device; null when there is none.
platform::CaptureInputPtr inputOf(const platform::CaptureDevicePtr& device,
                                  const std::vector<platform::CaptureInputPtr>& inputs);

void removeVideoInputs(platform::CaptureSession& session);
void removeVideoOutputs(platform::CaptureSession& session);

} // namespace vidmira
