#include "ui/settings/MirakeyPaneModel.h"

#include <gtest/gtest.h>

#include <map>

namespace vidmira::ui {
namespace {

const QUuid dongleA{QStringLiteral("8f0c2c1e-6b0a-4c1d-9e2f-0123456789ab")};
const QUuid dongleB{QStringLiteral("11111111-2222-3333-4444-555555555555")};
const QUuid dongleC{QStringLiteral("aaaaaaaa-2222-3333-4444-555555555555")};
const QString tagA = QStringLiteral("8F0C2C1E-6B0A-4C1D-9E2F-0123456789AB");
const QString tagB = QStringLiteral("11111111-2222-3333-4444-555555555555");
const QString tagC = QStringLiteral("AAAAAAAA-2222-3333-4444-555555555555");

struct RecordedActions : MirakeyPaneActions {
    std::vector<QString> calls;
    void connectTo(const QUuid& id) override { calls.push_back("connect " + id.toString(QUuid::WithoutBraces)); }
    void disconnect() override { calls.push_back("disconnect"); }
    void releaseAllInputs() override { calls.push_back("release"); }
    void setFriendlyName(const QString& name, const QUuid& id) override
    {
        calls.push_back("name " + id.toString(QUuid::WithoutBraces) + " '" + name + "'");
    }
    void flash(const FirmwareVolume& volume) override { calls.push_back("flash " + volume.id); }
};

// Three dongles; dongle C carries the friendly name "Alpha".
MirakeyPaneState threeDongles(std::map<QUuid, QString> names = {{dongleC, "Alpha"}})
{
    MirakeyPaneState state;
    state.dongles = {{dongleA, "Mirakey 10", MirakeyConnectionState::disconnected},
                     {dongleB, "Mirakey 9", MirakeyConnectionState::disconnected},
                     {dongleC, "Mirakey 1A2B", MirakeyConnectionState::disconnected}};
    state.friendlyName = [names](const QUuid& id) -> std::optional<QString> {
        const auto found = names.find(id);
        return found == names.end() ? std::nullopt : std::optional(found->second);
    };
    return state;
}

FirmwareVolume volume(const QString& path, FirmwareBoard board = FirmwareBoard::picoW)
{
    return {path, path, board};
}

QStringList labels(const std::vector<PickerItem>& items)
{
    QStringList out;
    for (const auto& item : items)
        out << item.title;
    return out;
}

TEST(MirakeyPaneModel, WithoutDonglesTheSectionsShowTheirHintsAndNoPicker)
{
    const MirakeyPaneModel model = mirakeyPaneModel({});
    EXPECT_EQ(model.status, "Disconnected");
    EXPECT_TRUE(model.showsScanningNote);
    EXPECT_TRUE(model.devicePicker.empty());
    EXPECT_TRUE(model.showsDiscoveryHint);
    EXPECT_TRUE(model.nameRows.empty());
    EXPECT_FALSE(model.releaseEnabled);
    EXPECT_TRUE(model.showsNoPicoNote);
    EXPECT_TRUE(model.firmwarePicker.empty());
    EXPECT_FALSE(model.flashEnabled);
    EXPECT_FALSE(model.flasherStatus);
}

TEST(MirakeyPaneModel, StatusAndReleaseFollowTheControllerFlags)
{
    struct Case {
        bool ready, active;
        const char* status;
    };
    for (const Case c : {Case{false, false, "Disconnected"}, Case{false, true, "Connecting"},
                         Case{true, true, "Connected"}, Case{true, false, "Connected"}}) {
        MirakeyPaneState state = threeDongles();
        state.isReady = c.ready;
        state.isActive = c.active;
        const MirakeyPaneModel model = mirakeyPaneModel(state);
        EXPECT_EQ(model.status, c.status) << c.ready << c.active;
        EXPECT_EQ(model.releaseEnabled, c.ready) << c.ready << c.active;
        EXPECT_EQ(dongleStatus(c.ready, c.active), c.status);
    }
}

TEST(MirakeyPaneModel, DonglesAreListedAndSortedByFriendlyElseAdvertisedName)
{
    MirakeyPaneState state = threeDongles();
    state.selectedDongleID = dongleB;
    const MirakeyPaneModel model = mirakeyPaneModel(state);
    EXPECT_FALSE(model.showsScanningNote);
    EXPECT_FALSE(model.showsDiscoveryHint);
    EXPECT_EQ(
        model.devicePicker,
        (std::vector<PickerItem>{{"", "Disconnected"}, {tagC, "Alpha"}, {tagB, "Mirakey 9"}, {tagA, "Mirakey 10"}}));
    EXPECT_EQ(model.deviceSelection, tagB);
    EXPECT_EQ(model.nameRows,
              (std::vector<FriendlyNameRow>{{dongleC, "Alpha", true, "Advertised as Mirakey 1A2B"},
                                            {dongleB, "", false, "Advertised as Mirakey 9"},
                                            {dongleA, "", false, "Advertised as Mirakey 10"}}));

    state.selectedDongleID.reset();
    EXPECT_EQ(mirakeyPaneModel(state).deviceSelection, "");
    // Once its name is cleared, a dongle is listed under its advertised name again.
    EXPECT_EQ(labels(mirakeyPaneModel(threeDongles({})).devicePicker),
              (QStringList{"Disconnected", "Mirakey 1A2B", "Mirakey 9", "Mirakey 10"}));
}

TEST(MirakeyPaneModel, EqualNamesKeepTheControllersOrder)
{
    MirakeyPaneState state = threeDongles({{dongleA, "desk"}, {dongleB, "Desk"}, {dongleC, "DESK"}});
    const MirakeyDeviceList sorted = sortedMirakeys(state);
    ASSERT_EQ(sorted.size(), 3);
    EXPECT_EQ(sorted[0].id, dongleA);
    EXPECT_EQ(sorted[1].id, dongleB);
    EXPECT_EQ(sorted[2].id, dongleC);
}

TEST(MirakeyPaneModel, PickerChoicesConnectOrDisconnect)
{
    RecordedActions actions;
    chooseDongle(QString(), actions);
    chooseDongle(tagA, actions);
    chooseDongle(QStringLiteral("not a dongle"), actions);
    EXPECT_EQ(actions.calls,
              (std::vector<QString>{"disconnect", "connect " + dongleA.toString(QUuid::WithoutBraces), "disconnect"}));
}

TEST(MirakeyPaneModel, FirmwareSelectionSurvivesARescanOnlyWhileItsDriveIsListed)
{
    const FirmwareVolume first = volume("/media/u/RPI-RP2");
    const FirmwareVolume second = volume("/media/u/RP2350", FirmwareBoard::pico2W);
    struct Case {
        const char* name;
        std::optional<QString> selection;
        std::vector<FirmwareVolume> volumes;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"first showing takes the first drive", std::nullopt, {first, second}, first.id},
        {"a listed choice stays", second.id, {first, second}, second.id},
        {"a listed choice stays wherever it moves", second.id, {second, first}, second.id},
        {"a dropped choice falls to the first drive", second.id, {first}, first.id},
        {"no drive clears the choice", second.id, {}, std::nullopt},
        {"no drive and no choice", std::nullopt, {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reconciledFirmwareVolumeSelection(c.selection, c.volumes), c.expected) << c.name;
}

TEST(MirakeyPaneModel, FirmwarePickerFlashAndStatus)
{
    const FirmwareVolume first = volume("/media/u/RPI-RP2");
    const FirmwareVolume second = volume("/media/u/RP2350", FirmwareBoard::pico2W);
    MirakeyPaneState state;
    state.volumes = {first, second};
    state.selectedFirmwareVolumeID = second.id;
    MirakeyPaneModel model = mirakeyPaneModel(state);
    EXPECT_FALSE(model.showsNoPicoNote);
    EXPECT_EQ(model.firmwarePicker,
              (std::vector<PickerItem>{{first.id, "Pico W (RP2040) - /media/u/RPI-RP2"},
                                       {second.id, "Pico 2 W (RP2350) - /media/u/RP2350"}}));
    EXPECT_EQ(model.firmwareSelection, second.id);
    EXPECT_TRUE(model.flashEnabled);
    EXPECT_FALSE(model.showsFlashSpinner);

    RecordedActions actions;
    flashSelectedVolume(state, actions);
    EXPECT_EQ(actions.calls, std::vector<QString>{"flash " + second.id});

    state.isFlashing = true;
    state.flasherStatus = QStringLiteral("Flashing Pico 2 W (RP2350)...");
    model = mirakeyPaneModel(state);
    EXPECT_FALSE(model.flashEnabled);
    EXPECT_TRUE(model.showsFlashSpinner);
    EXPECT_EQ(model.flasherStatus, (CaptionNote{"Flashing Pico 2 W (RP2350)...", false}));

    state.isFlashing = false;
    state.flasherStatus = QStringLiteral("No bundled firmware for Pico W (RP2040) in this build.");
    state.flasherStatusIsError = true;
    EXPECT_EQ(mirakeyPaneModel(state).flasherStatus->isAlert, true);

    // A choice whose drive went away flashes nothing.
    state.selectedFirmwareVolumeID = QStringLiteral("/media/u/gone");
    EXPECT_FALSE(mirakeyPaneModel(state).flashEnabled);
    state.selectedFirmwareVolumeID.reset();
    EXPECT_FALSE(mirakeyPaneModel(state).flashEnabled);
    actions.calls.clear();
    flashSelectedVolume(state, actions);
    EXPECT_TRUE(actions.calls.empty());
}

} // namespace
} // namespace vidmira::ui
