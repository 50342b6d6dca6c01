#include "display/MainViewController.h"

#include "foundation/Console.h"
#include "capture/DeviceObj.h"
#include "dongle/forwarding/InputForwarding.h"
#include "display/QtCursorControl.h"
#include "display/selection/CaptureAreaSelection.h"
#include "display/selection/TextSelectionOverlay.h"
#include "dongle/MirakeyController.h"
#include "platform/dispatch/MainThread.h"
#include "platform/pointer/x11/X11PointerGrab.h"
#include "platform/pointer/x11/XInputRawMotionSource.h"

#include <QApplication>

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
    EffectSettings effectSettingsSnapshot() const override { return deviceObj_.effectSettingsSnapshot(); }
    void effectPassTooSlow(const QString& effectID, double seconds) override
    {
        platform::postToMain([&deviceObj = deviceObj_, effectID, seconds] {
            deviceObj.switchOffTooSlowEffect(effectID, seconds);
        });
    }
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
                      [&deviceObj](bool detailed) { deviceObj.setShowDetailedVideoFormats(detailed); },
                      [this] { controller.mouseActivity(); },
                      [this](bool captured) { controller.pointerCaptureChanged(captured); }})
        , captureArea({deviceObj, [this] { return controller.view(); }, [this] { return controller.videoSurface(); },
                       [this] { controller.mouseActivity(); }, [] { return MirakeyController::shared().isReady(); },
                       [this](QMouseEvent*) { display::CaptureAreaSelection::startWindowDrag(*controller.view()); }})
        , textSelection({deviceObj, [this] { return controller.view(); }, [] { QApplication::beep(); }, captureArea,
                         [this] {
                             forwarding.releaseAllInputs();
                             controller.mouseActivity();
                         }})
        , controller({services, forwarding, textSelection, captureArea, cursor, {}})
    {
        forwarding.attach(*controller.view(), controller.videoSurface());
        QObject::connect(&MirakeyController::shared(), &MirakeyController::isReadyChanged, &controller,
                         [this] { captureArea.dongleReadinessChanged(); });
    }
    static void toggleLogOverlay(DeviceObj& deviceObj)
    {
        deviceObj.setConsoleOverlayEnabled(!deviceObj.consoleOverlayEnabled());
        Console::log(deviceObj.consoleOverlayEnabled() ? "Debug log overlay enabled." : "Debug log overlay disabled.");
    }
    DeviceObjDisplayServices services;
    platform::X11PointerGrab pointer;
    InputForwarding forwarding;
    display::CaptureAreaSelection captureArea;
    display::TextSelectionOverlay textSelection;
    QtCursorControl cursor;
    ViewController controller;
};

} // namespace

std::shared_ptr<ViewController> makeMainViewController(DeviceObj& deviceObj)
{
    auto bundle = std::make_shared<MainViewControllerBundle>(deviceObj);
    // The settings window shows the current effect's compile error from this renderer.
    deviceObj.effects().setCompileErrorLookup(
        [weak = std::weak_ptr<MainViewControllerBundle>(bundle)](const QString& id) -> std::optional<QString> {
            const auto held = weak.lock();
            if (!held || held->controller.videoRenderer() == nullptr)
                return std::nullopt;
            return held->controller.videoRenderer()->effectCompileError(id);
        });
    return std::shared_ptr<ViewController>(bundle, &bundle->controller);
}

} // namespace vidmira
