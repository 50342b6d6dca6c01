#include "capture/SessionInputs.h"

#include <algorithm>

namespace vidmira {

bool isVideoInput(const platform::CaptureInputPtr& input)
{
    return input->hasMediaType(platform::MediaType::video);
}

bool isVideoOutput(const platform::CaptureOutputPtr& output)
{
    return output->kind() == platform::CaptureOutput::Kind::videoData;
}

std::vector<platform::CaptureInputPtr> videoInputs(const platform::CaptureSession& session)
{
    std::vector<platform::CaptureInputPtr> inputs;
    for (const auto& input : session.inputs()) {
        if (isVideoInput(input))
            inputs.push_back(input);
    }
    return inputs;
}

bool streamsFrom(const platform::CaptureInputPtr& input, const platform::CaptureDevicePtr& device)
{
    return device && input && input->device() == device;
}

platform::CaptureInputPtr inputOf(const platform::CaptureDevicePtr& device,
                                  const std::vector<platform::CaptureInputPtr>& inputs)
{
    const auto found =
        std::find_if(inputs.begin(), inputs.end(), [&](const auto& input) { return streamsFrom(input, device); });
    return found == inputs.end() ? nullptr : *found;
}

void removeVideoInputs(platform::CaptureSession& session)
{
    for (const auto& input : session.inputs()) {
        if (isVideoInput(input))
            session.removeInput(input);
    }
}

void removeVideoOutputs(platform::CaptureSession& session)
{
    for (const auto& output : session.outputs()) {
        if (isVideoOutput(output))
            session.removeOutput(output);
    }
}

} // namespace vidmira
