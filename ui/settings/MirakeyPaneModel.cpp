#include "ui/settings/MirakeyPaneModel.h"

#include "foundation/NaturalCompare.h"

#include <algorithm>

namespace vidmira::ui {

namespace {

namespace text = mirakeyPaneText;

QString uuidTag(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QString> friendlyNameOf(const MirakeyPaneState& state, const QUuid& id)
{
    return state.friendlyName ? state.friendlyName(id) : std::nullopt;
}

QString listedName(const MirakeyPaneState& state, const MirakeyDevice& dongle)
{
    return friendlyNameOf(state, dongle.id).value_or(dongle.name);
}

} // namespace

QString dongleStatus(bool isReady, bool isActive)
{
    if (isReady)
        return QStringLiteral("Connected");
    return isActive ? QStringLiteral("Connecting") : QStringLiteral("Disconnected");
}

MirakeyDeviceList sortedMirakeys(const MirakeyPaneState& state)
{
    MirakeyDeviceList sorted = state.dongles;
    std::stable_sort(sorted.begin(), sorted.end(), [&state](const MirakeyDevice& a, const MirakeyDevice& b) {
        return naturalCompare(listedName(state, a), listedName(state, b)) < 0;
    });
    return sorted;
}

std::optional<FirmwareVolume> selectedFirmwareVolume(const MirakeyPaneState& state)
{
    if (!state.selectedFirmwareVolumeID)
        return std::nullopt;
    for (const FirmwareVolume& volume : state.volumes) {
        if (volume.id == *state.selectedFirmwareVolumeID)
            return volume;
    }
    return std::nullopt;
}

std::optional<QString> reconciledFirmwareVolumeSelection(const std::optional<QString>& selection,
                                                         const std::vector<FirmwareVolume>& volumes)
{
    const bool listed = selection && std::any_of(volumes.begin(), volumes.end(), [&selection](const auto& volume) {
                            return volume.id == *selection;
                        });
    if (listed)
        return selection;
    if (volumes.empty())
        return std::nullopt;
    return volumes.front().id;
}

MirakeyPaneModel mirakeyPaneModel(const MirakeyPaneState& state)
{
    MirakeyPaneModel model;
    model.status = dongleStatus(state.isReady, state.isActive);
    model.deviceSelection = state.selectedDongleID ? uuidTag(*state.selectedDongleID) : QString();

    const MirakeyDeviceList sorted = sortedMirakeys(state);
    model.showsScanningNote = sorted.isEmpty();
    model.showsDiscoveryHint = sorted.isEmpty();
    if (!sorted.isEmpty())
        model.devicePicker.push_back({.tag = QString(), .title = QString::fromUtf8(text::disconnectedItem)});
    for (const MirakeyDevice& dongle : sorted) {
        const std::optional<QString> friendly = friendlyNameOf(state, dongle.id);
        model.devicePicker.push_back({.tag = uuidTag(dongle.id), .title = friendly.value_or(dongle.name)});
        model.nameRows.push_back({.id = dongle.id,
                                  .name = friendly.value_or(QString()),
                                  .showsClear = friendly.has_value(),
                                  .advertisedAs = QString::fromUtf8(text::advertisedPrefix) + dongle.name});
    }

    model.releaseEnabled = state.isReady;

    model.showsNoPicoNote = state.volumes.empty();
    for (const FirmwareVolume& volume : state.volumes)
        model.firmwarePicker.push_back(
            {.tag = volume.id, .title = firmwareBoardDisplayName(volume.board) + QStringLiteral(" - ") + volume.path});
    model.firmwareSelection = state.selectedFirmwareVolumeID;
    model.flashEnabled = selectedFirmwareVolume(state).has_value() && !state.isFlashing;
    model.showsFlashSpinner = state.isFlashing;
    if (!state.flasherStatus.isEmpty())
        model.flasherStatus = CaptionNote{state.flasherStatus, state.flasherStatusIsError};
    return model;
}

void chooseDongle(const QString& tag, MirakeyPaneActions& actions)
{
    const QUuid id = QUuid::fromString(tag);
    if (id.isNull())
        actions.disconnect();
    else
        actions.connectTo(id);
}

void flashSelectedVolume(const MirakeyPaneState& state, MirakeyPaneActions& actions)
{
    if (const auto volume = selectedFirmwareVolume(state))
        actions.flash(*volume);
}

} // namespace vidmira::ui
