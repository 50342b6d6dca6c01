#include "display/MainViewController.h"

#include "app/Console.h"
#include "capture/DeviceObj.h"
#include "display/InputForwarding.h"
#include "display/QtCursorControl.h"
#include "dongle/MirakeyController.h"
#include "platform/pointer/x11/X11PointerGrab.h"
#include "platform/pointer/x11/XInputRawMotionSource.h"

namespace vidmira {

namespace {

class DeviceObjDisplayServices final : public DisplayControllerServices {
public:
    explicit DeviceObjDisplayServices(DeviceObj& deviceObj)
        : deviceObj_(deviceObj)
    {
    }
    double sourceFPSSnapshot() const override { return deviceObj_.sourceFPSSnapshot(); }
    RenderingSettings renderingSettingsSnapshot() const override { return deviceObj_.renderingSettingsSnapshot(); }
    void setupCaptureSession(bool forceRebuildVideo) override { deviceObj_.setupCaptureSession(forceRebuildVideo); }
    void applyWindowFormatConstraints() override { deviceObj_.applyWindowFormatConstraints(); }

private:
    DeviceObj& deviceObj_;
};

// The view controller with the objects it calls, which live exactly as long as it does.
struct MainViewControllerBundle {
    explicit MainViewControllerBundle(DeviceObj& deviceObj)
        : services(deviceObj)
        , forwarding({MirakeyController::shared(), pointer, std::make_unique<platform::XInputRawMotionSource>(),
                      [&deviceObj] { toggleLogOverlay(deviceObj); },
                      [&deviceObj](bool detailed) { deviceObj.setShowDetailedVideoFormats(detailed); }})
        , controller({services, forwarding, textSelection, cursor, {}})
    {
        forwarding.attach(*controller.view(), controller.videoSurface());
    }
    static void toggleLogOverlay(DeviceObj& deviceObj)
    {
        deviceObj.setConsoleOverlayEnabled(!deviceObj.consoleOverlayEnabled());
        Console::log(deviceObj.consoleOverlayEnabled() ? "Debug log overlay enabled." : "Debug log overlay disabled.");
    }
    DeviceObjDisplayServices services;
    platform::X11PointerGrab pointer;
    InputForwarding forwarding;
    NoTextSelection textSelection;
    QtCursorControl cursor;
    ViewController controller;
};

} // namespace

std::shared_ptr<ViewController> makeMainViewController(DeviceObj& deviceObj)
{
    auto bundle = std::make_shared<MainViewControllerBundle>(deviceObj);
    return std::shared_ptr<ViewController>(bundle, &bundle->controller);
}

} // namespace vidmira
