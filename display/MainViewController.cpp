#include "display/MainViewController.h"

#include "capture/DeviceObj.h"
#include "display/QtCursorControl.h"
#include "display/selection/TextSelectionOverlay.h"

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
    void setupCaptureSession(bool forceRebuildVideo) override { deviceObj_.setupCaptureSession(forceRebuildVideo); }
    void applyWindowFormatConstraints() override { deviceObj_.applyWindowFormatConstraints(); }

private:
    DeviceObj& deviceObj_;
};

// The view controller with the objects it calls, which live exactly as long as it does.
struct MainViewControllerBundle {
    explicit MainViewControllerBundle(DeviceObj& deviceObj)
        : services(deviceObj)
        , textSelection(deviceObj, [this] { return controller.view(); }, [] { QApplication::beep(); })
        , controller({services, dongle, textSelection, cursor, {}})
    {
    }
    DeviceObjDisplayServices services;
    NoDongleInputs dongle;
    display::TextSelectionOverlay textSelection;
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
