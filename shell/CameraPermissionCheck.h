#pragma once

#include "platform/video/CaptureSystem.h"

#include <QString>

#include <functional>

namespace vidmira {

// How the launch checks camera access, by the authorisation state.
struct CameraPermissionStep {
    enum class Action { grant, refuse, request };
    Action action = Action::refuse;
    QString logLine; // empty: nothing is logged
};

CameraPermissionStep cameraPermissionStep(platform::CaptureAuthorization state);

// The line logged when a request for access is refused.
inline constexpr const char* cameraRequestRefusedLine = "Camera permissions denied.";

// Asks the state, requests access when the state says so, logs, and calls completion
// with whether access was granted.
void checkCameraPermission(const std::function<platform::CaptureAuthorization()>& authorization,
                           const std::function<bool()>& requestAccess,
                           const std::function<void(bool granted)>& completion);

} // namespace vidmira
