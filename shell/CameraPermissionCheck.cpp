/*
 * Turns the camera authorisation state into a step, then carries that step out. The decision is a
 * pure function of the state; the check around it does the logging and asks for access only when
 * the state is still undetermined. On every path completion is called once, before the check
 * returns.
 */
#include "shell/CameraPermissionCheck.h"

#include "foundation/Console.h"

namespace vidmira {

CameraPermissionStep cameraPermissionStep(platform::CaptureAuthorization state)
{
    using platform::CaptureAuthorization;
    using Action = CameraPermissionStep::Action;
    switch (state) {
    case CaptureAuthorization::authorized:
        return {Action::grant, {}};
    case CaptureAuthorization::denied:
    case CaptureAuthorization::restricted:
        return {Action::refuse, QStringLiteral("Camera permissions denied/restricted.")};
    case CaptureAuthorization::notDetermined:
        return {Action::request, {}};
    }
    // Reached only by a value outside the enumerators above; it counts as a refusal.
    return {Action::refuse, QStringLiteral("Camera permission is unavailable due to an unknown authorization state.")};
}

void checkCameraPermission(const std::function<platform::CaptureAuthorization()>& authorization,
                           const std::function<bool()>& requestAccess,
                           const std::function<void(bool)>& completion)
{
    const auto step = cameraPermissionStep(authorization());
    if (!step.logLine.isEmpty())
        Console::log(step.logLine);
    switch (step.action) {
    case CameraPermissionStep::Action::grant:
        completion(true);
        return;
    case CameraPermissionStep::Action::refuse:
        completion(false);
        return;
    case CameraPermissionStep::Action::request:
        break;
    }
    // The return value is the answer, so this call holds up the launch until it returns.
    const bool granted = requestAccess();
    if (!granted)
        Console::log(cameraRequestRefusedLine);
    completion(granted);
}

} // namespace vidmira
