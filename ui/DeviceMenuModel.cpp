#include "ui/DeviceMenuModel.h"

#include "foundation/NaturalCompare.h"
#include "capture/CaptureModeText.h"

#include <algorithm>
#include <cmath>

namespace vidmira::ui {

namespace {

QString deviceName(const platform::CaptureDevicePtr& device)
{
    return QString::fromStdString(device->localizedName());
}

QString nameOf(const DeviceMenuState& state, const MirakeyDevice& dongle)
{
    return state.displayName ? state.displayName(dongle) : dongle.name;
}

MenuItem dongleItem(const DeviceMenuState& state, const MirakeyDevice& dongle, DeviceMenuActions& actions)
{
    const bool selected = state.selectedDongleID == dongle.id;
    MenuItem item{.kind = MenuItem::Kind::checkbox, .title = dongleMenuTitle(state, dongle),
                  .id = dongle.id.toString(QUuid::WithoutBraces)};
    item.checked = state.mirakeyActive && selected;
    item.enabled = dongle.state != MirakeyConnectionState::disconnecting && !(state.mirakeyActive && !selected);
    const QUuid id = dongle.id;
    const std::optional<QUuid> selectedID = state.selectedDongleID;
    item.action = [&actions, id, selectedID](bool on) {
        if (on)
            actions.connectDongle(id);
        else if (selectedID == id)
            actions.disconnectDongle();
    };
    return item;
}

MenuItem modeToggle(const DeviceMenuState& state, const DeviceMenuDevice& entry, const CaptureDeviceFormat& mode,
                    const QString& prefix, DeviceMenuActions& actions)
{
    MenuItem item{.kind = MenuItem::Kind::checkbox,
                  .title = prefix + (state.showDetailedVideoFormats ? detailedLabel(mode) : label(mode)),
                  .id = mode.id()};
    item.checked = isActiveMode(state, entry.device, mode);
    const platform::CaptureDevicePtr device = entry.device;
    item.action = [&actions, device, mode](bool on) {
        if (on)
            actions.selectMode(device, mode);
    };
    return item;
}

MenuItem bestModeToggle(const DeviceMenuState& state, const DeviceMenuDevice& entry, DeviceMenuActions& actions)
{
    MenuItem item{.kind = MenuItem::Kind::checkbox, .title = deviceName(entry.device),
                  .id = QString::fromStdString(entry.device->uniqueID())};
    if (entry.best)
        item.title += QStringLiteral(" — ") + label(*entry.best);
    item.checked = entry.best && isActiveMode(state, entry.device, *entry.best);
    item.enabled = entry.best && !state.isRecording;
    const platform::CaptureDevicePtr device = entry.device;
    item.action = [&actions, device](bool on) {
        if (on)
            actions.selectPreferredVideoMode(device);
    };
    return item;
}

MenuItem formatsMenu(const DeviceMenuState& state, const DeviceMenuDevice& entry, DeviceMenuActions& actions)
{
    MenuItem menu{.kind = MenuItem::Kind::submenu, .title = deviceName(entry.device),
                  .id = QString::fromStdString(entry.device->uniqueID())};
    menu.enabled = !state.isRecording;
    if (entry.saved) {
        menu.children.push_back(modeToggle(state, entry, *entry.saved, QStringLiteral("Preferred — "), actions));
        menu.children.push_back(MenuItem::separator());
    }
    for (const CaptureDeviceFormat& mode : entry.selections) {
        if (entry.saved && mode.id() == entry.saved->id())
            continue;
        menu.children.push_back(modeToggle(state, entry, mode, QString(), actions));
    }
    return menu;
}

MenuItem audioInputItem(const DeviceMenuState& state, const AudioInputDevice& input, DeviceMenuActions& actions)
{
    MenuItem item{.kind = MenuItem::Kind::checkbox, .title = input.name, .id = QStringLiteral("audio-") + QString::number(input.id)};
    item.checked = state.selectedAudioInput == input;
    item.enabled = !state.isRecording;
    // An input whose id is the selected one's is not selected again, even when another
    // field differs (the stored selection may carry an older name): it only enables audio.
    const bool alreadySelected = state.selectedAudioInput && state.selectedAudioInput->id == input.id;
    item.action = [&actions, input, alreadySelected](bool on) {
        if (!on)
            return;
        if (!alreadySelected)
            actions.selectAudioInput(input);
        actions.enableAudio();
    };
    return item;
}

} // namespace

MirakeyDeviceList sortedMirakeys(const DeviceMenuState& state)
{
    MirakeyDeviceList sorted = state.dongles;
    std::stable_sort(sorted.begin(), sorted.end(), [&state](const MirakeyDevice& a, const MirakeyDevice& b) {
        return naturalCompare(nameOf(state, a), nameOf(state, b)) < 0;
    });
    return sorted;
}

QString dongleMenuTitle(const DeviceMenuState& state, const MirakeyDevice& dongle)
{
    const QString name = nameOf(state, dongle);
    switch (dongle.state) {
    case MirakeyConnectionState::connecting:
        return name + QStringLiteral(" (Pairing...)");
    case MirakeyConnectionState::disconnecting:
        return name + QStringLiteral(" (Disconnecting...)");
    case MirakeyConnectionState::disconnected:
    case MirakeyConnectionState::connected:
        break;
    }
    return name;
}

bool isActiveMode(const DeviceMenuState& state, const platform::CaptureDevicePtr& device,
                  const CaptureDeviceFormat& mode)
{
    return state.activeDevice && device && state.activeDevice->uniqueID() == device->uniqueID() &&
           state.activeFormat && state.activeFormat == mode.format &&
           std::abs(state.activeFrameRate - mode.frameRate) < 0.01;
}

std::optional<MenuItem> activeDeviceHeader(const DeviceMenuState& state)
{
    if (!state.activeDevice)
        return std::nullopt;
    if (!state.activeFormat)
        return MenuItem::text(QStringLiteral("Device disconnected. Attempting to reconnect..."), MenuItem::Tone::alert);
    const CaptureDeviceFormat mode(state.activeFormat, state.activeFrameRate);
    return MenuItem::text(QStringLiteral("Video: %1 (%2x%3 @ %4fps)")
                              .arg(deviceName(state.activeDevice))
                              .arg(state.activeFormat->width())
                              .arg(state.activeFormat->height())
                              .arg(formattedFPS(mode.frameRate)));
}

MenuItems deviceMenuItems(const DeviceMenuState& state, DeviceMenuActions& actions)
{
    MenuItems items;
    MenuItem mirakey{.kind = MenuItem::Kind::submenu, .title = QStringLiteral("Mirakey"), .id = QStringLiteral("mirakey")};
    if (state.dongles.isEmpty())
        mirakey.children.push_back(MenuItem::text(QStringLiteral("Scanning for Mirakey...")));
    for (const MirakeyDevice& dongle : sortedMirakeys(state))
        mirakey.children.push_back(dongleItem(state, dongle, actions));
    items.push_back(std::move(mirakey));
    items.push_back(MenuItem::separator());

    if (state.devices.empty()) {
        items.push_back(MenuItem::text(QStringLiteral("No devices available"), MenuItem::Tone::dimmed));
        return items;
    }
    if (auto header = activeDeviceHeader(state))
        items.push_back(std::move(*header));
    items.push_back(MenuItem::separator());
    for (const DeviceMenuDevice& entry : state.devices) {
        if (state.alwaysUseBestVideoMode) {
            if (entry.best)
                items.push_back(bestModeToggle(state, entry, actions));
        } else if (!entry.selections.empty()) {
            items.push_back(formatsMenu(state, entry, actions));
        }
    }
    items.push_back(MenuItem::separator());
    for (MenuItem& item : audioMenuItems(state, actions))
        items.push_back(std::move(item));
    return items;
}

MenuItems audioMenuItems(const DeviceMenuState& state, DeviceMenuActions& actions)
{
    using platform::CaptureAuthorization;
    if (state.audioPermission == CaptureAuthorization::restricted || state.audioPermission == CaptureAuthorization::denied)
        return {{.kind = MenuItem::Kind::action, .title = QStringLiteral("Audio permissions not granted."),
                 .id = QStringLiteral("audioPermission"),
                 .action = [&actions](bool) { actions.openMicrophonePrivacySettings(); }}};

    MenuItems items;
    items.push_back(MenuItem::text(state.selectedAudioInput ? QStringLiteral("Audio: ") + state.selectedAudioInput->name
                                                            : QStringLiteral("No Audio Selected")));
    items.push_back(MenuItem::separator());
    for (const AudioInputDevice& input : state.audioInputs) {
        if (!input.ismic || state.selectedAudioInput == input) {
            items.push_back(audioInputItem(state, input, actions));
        } else if (state.showHiddenAudioDevices) {
            items.push_back({.kind = MenuItem::Kind::action, .title = input.name, .id = QStringLiteral("audio-") + QString::number(input.id),
                             .enabled = !state.isRecording,
                             .action = [&actions, input](bool) { actions.selectAudioInputOnNextTurn(input); }});
        }
    }
    items.push_back(MenuItem::separator());
    items.push_back({.kind = MenuItem::Kind::action,
                     .title = state.isAudioEnabled ? QStringLiteral("Disable Audio") : QStringLiteral("Enable Audio"),
                     .id = QStringLiteral("audioSwitch"),
                     .enabled = state.selectedAudioInput.has_value() && !state.isRecording,
                     .action = [&actions](bool) { actions.toggleAudioMute(); }});
    return items;
}

} // namespace vidmira::ui
