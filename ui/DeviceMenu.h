#pragma once

#include "ui/CoalescedRebuild.h"
#include "ui/DeviceMenuModel.h"

#include <QObject>

class QMenu;

namespace vidmira {
class AppPreferences;
class DeviceObj;
class MirakeyController;
}

namespace vidmira::ui {

// Reads the Input Devices menu's state from the three shared objects.
DeviceMenuState readDeviceMenuState(const DeviceObj& deviceObj, const MirakeyController& mirakey,
                                    const AppPreferences& preferences);

// The "Input Devices" menu on the real controllers: rebuilt whenever one of the three
// objects publishes a change, so its items follow changes made anywhere.
class DeviceMenu : public QObject, private DeviceMenuActions {
    Q_OBJECT

public:
    DeviceMenu(QMenu& menu, DeviceObj& deviceObj, MirakeyController& mirakey, AppPreferences& preferences);
    void rebuild();

private:
    void connectDongle(const QUuid& id) override;
    void disconnectDongle() override;
    void selectPreferredVideoMode(const platform::CaptureDevicePtr& device) override;
    void selectMode(const platform::CaptureDevicePtr& device, const CaptureDeviceFormat& mode) override;
    void selectAudioInput(const AudioInputDevice& input) override;
    void enableAudio() override;
    void selectAudioInputOnNextTurn(const AudioInputDevice& input) override;
    void toggleAudioMute() override;
    void openMicrophonePrivacySettings() override;

    QMenu& menu_;
    DeviceObj& deviceObj_;
    MirakeyController& mirakey_;
    AppPreferences& preferences_;
    CoalescedRebuild rebuild_{*this, [this] { rebuild(); }};
};

} // namespace vidmira::ui
