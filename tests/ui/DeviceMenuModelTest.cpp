#include "ui/DeviceMenuModel.h"

#include "capture/CaptureModeText.h"
#include "platform/video/FourCharCode.h"
#include "platform/video/simulated/SimulatedCaptureDevice.h"
#include "platform/video/simulated/SimulatedFormats.h"

#include <gtest/gtest.h>

namespace vidmira::ui {
namespace {

using platform::simulated::fixedRate;
using platform::simulated::SimulatedCaptureDevice;

constexpr std::uint32_t mjpg = platform::pixelformat::mjpg;

struct RecordedActions : DeviceMenuActions {
    std::vector<QString> calls;
    void connectDongle(const QUuid& id) override { calls.push_back("connect " + id.toString(QUuid::WithoutBraces)); }
    void disconnectDongle() override { calls.push_back("disconnect"); }
    void selectPreferredVideoMode(const platform::CaptureDevicePtr& device) override
    {
        calls.push_back("best " + QString::fromStdString(device->uniqueID()));
    }
    void selectMode(const platform::CaptureDevicePtr& device, const CaptureDeviceFormat& mode) override
    {
        calls.push_back("mode " + QString::fromStdString(device->uniqueID()) + " " + mode.id());
    }
    void selectAudioInput(const AudioInputDevice& input) override { calls.push_back("select " + input.name); }
    void enableAudio() override { calls.push_back("enable"); }
    void selectAudioInputOnNextTurn(const AudioInputDevice& input) override { calls.push_back("later " + input.name); }
    void toggleAudioMute() override { calls.push_back("mute"); }
    void openMicrophonePrivacySettings() override { calls.push_back("privacy"); }
};

struct Device {
    DeviceMenuDevice entry;
    std::vector<CaptureDeviceFormat> modes; // 1080p60, 1080p30, 720p60
};

Device makeDevice(const std::string& id, const std::string& name)
{
    auto device = std::make_shared<SimulatedCaptureDevice>(platform::simulated::SimulatedDeviceSpec{
        .uniqueID = id,
        .localizedName = name,
        .formats = {platform::simulated::format(1920, 1080, mjpg, {fixedRate(60), fixedRate(30)}),
                    platform::simulated::format(1280, 720, mjpg, {fixedRate(60)})}});
    const auto formats = device->formats();
    Device result;
    result.modes = {CaptureDeviceFormat(formats[0], 60), CaptureDeviceFormat(formats[0], 30),
                    CaptureDeviceFormat(formats[1], 60)};
    result.entry = {.device = device, .best = result.modes[0], .selections = result.modes, .saved = std::nullopt};
    return result;
}

QStringList titles(const MenuItems& items)
{
    QStringList out;
    for (const MenuItem& item : items)
        out << (item.kind == MenuItem::Kind::separator ? QStringLiteral("---") : item.title);
    return out;
}

const QUuid dongleA{QStringLiteral("8F0C2C1E-6B0A-4C1D-9E2F-0123456789AB")};
const QUuid dongleB{QStringLiteral("11111111-2222-3333-4444-555555555555")};
const QUuid dongleC{QStringLiteral("AAAAAAAA-2222-3333-4444-555555555555")};

TEST(DeviceMenuModel, WithoutDonglesOrDevicesTheMenuSaysSoAndHasNoMore)
{
    RecordedActions actions;
    const MenuItems items = deviceMenuItems({}, actions);
    EXPECT_EQ(titles(items), (QStringList{"Mirakey", "---", "No devices available"}));
    EXPECT_EQ(items[2].tone, MenuItem::Tone::dimmed);
    EXPECT_EQ(titles(items[0].children), QStringList{"Scanning for Mirakey..."});
    EXPECT_EQ(items[0].children[0].kind, MenuItem::Kind::text);
}

TEST(DeviceMenuModel, DonglesAreSortedByDisplayNameAndTitledWithTheirState)
{
    DeviceMenuState state;
    state.dongles = {{dongleA, "Mirakey 10", MirakeyConnectionState::disconnected},
                     {dongleB, "Mirakey 9", MirakeyConnectionState::connecting},
                     {dongleC, "zeta", MirakeyConnectionState::disconnecting}};
    // A friendly name wins over the advertised one.
    state.displayName = [](const MirakeyDevice& d) { return d.id == dongleC ? QStringLiteral("Alpha") : d.name; };
    RecordedActions actions;
    const MenuItems dongles = deviceMenuItems(state, actions)[0].children;
    EXPECT_EQ(titles(dongles), (QStringList{"Alpha (Disconnecting...)", "Mirakey 9 (Pairing...)", "Mirakey 10"}));
    EXPECT_FALSE(dongles[0].enabled);
    EXPECT_TRUE(dongles[1].enabled);
    EXPECT_TRUE(dongles[2].enabled);
}

TEST(DeviceMenuModel, EqualDisplayNamesKeepTheirOrder)
{
    DeviceMenuState state;
    state.dongles = {{dongleB, "Mirakey", {}}, {dongleA, "mirakey", {}}};
    EXPECT_EQ(sortedMirakeys(state)[0].id, dongleB);
}

TEST(DeviceMenuModel, WhileADongleIsActiveTheOthersAreDisabledAndOnlyItIsChecked)
{
    DeviceMenuState state;
    state.dongles = {{dongleA, "A", MirakeyConnectionState::connected}, {dongleB, "B", {}}};
    state.mirakeyActive = true;
    state.selectedDongleID = dongleA;
    RecordedActions actions;
    const MenuItems dongles = deviceMenuItems(state, actions)[0].children;
    EXPECT_TRUE(dongles[0].checked && dongles[0].enabled);
    EXPECT_TRUE(!dongles[1].checked && !dongles[1].enabled);

    dongles[0].action(false);
    dongles[1].action(false); // not the selected one: nothing
    dongles[1].action(true);
    EXPECT_EQ(actions.calls, (std::vector<QString>{"disconnect", "connect " + dongleB.toString(QUuid::WithoutBraces)}));
}

TEST(DeviceMenuModel, VideoHeaderFollowsTheActiveDeviceAndFormat)
{
    const Device capture = makeDevice("sim-1", "Test Capture");
    const auto format = capture.modes[0].format;
    struct Case {
        bool active;
        bool withFormat;
        double rate;
        std::optional<QString> header;
        MenuItem::Tone tone;
    };
    const Case cases[] = {
        {false, false, 0, std::nullopt, MenuItem::Tone::normal},
        {true, false, 0, "Device disconnected. Attempting to reconnect...", MenuItem::Tone::alert},
        {true, true, 60.0, "Video: Test Capture (1920x1080 @ 60fps)", MenuItem::Tone::normal},
        {true, true, 59.94, "Video: Test Capture (1920x1080 @ 59.94fps)", MenuItem::Tone::normal},
        {true, true, 29.996, "Video: Test Capture (1920x1080 @ 30fps)", MenuItem::Tone::normal},
    };
    for (const Case& c : cases) {
        DeviceMenuState state;
        state.activeDevice = c.active ? capture.entry.device : nullptr;
        state.activeFormat = c.withFormat ? format : nullptr;
        state.activeFrameRate = c.rate;
        const auto header = activeDeviceHeader(state);
        ASSERT_EQ(header.has_value(), c.header.has_value()) << c.rate;
        if (header) {
            EXPECT_EQ(header->title, *c.header);
            EXPECT_EQ(header->tone, c.tone);
        }
    }
}

TEST(DeviceMenuModel, BestModeItemsOneCheckboxPerDeviceWithAMode)
{
    Device one = makeDevice("sim-1", "Test Capture");
    Device none = makeDevice("sim-2", "Empty");
    none.entry.best = std::nullopt;
    DeviceMenuState state;
    state.devices = {one.entry, none.entry};
    state.alwaysUseBestVideoMode = true;
    state.activeDevice = one.entry.device;
    state.activeFormat = one.modes[0].format;
    state.activeFrameRate = 60;
    RecordedActions actions;
    const MenuItems items = deviceMenuItems(state, actions);
    // Mirakey, ---, header, ---, one device, ---, then the audio section
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items[5].kind, MenuItem::Kind::separator);
    const MenuItem& best = items[4];
    EXPECT_EQ(best.title, QString::fromUtf8("Test Capture — ") + label(one.modes[0]));
    EXPECT_TRUE(best.title.startsWith("Test Capture — 1920x1080 @ 60fps"));
    EXPECT_TRUE(best.checked);
    EXPECT_TRUE(best.enabled);

    best.action(false);
    best.action(true);
    EXPECT_EQ(actions.calls, std::vector<QString>{"best sim-1"});

    state.isRecording = true;
    EXPECT_FALSE(deviceMenuItems(state, actions)[4].enabled);
    // The same format at another rate is not the best mode.
    state.activeFrameRate = 30;
    EXPECT_FALSE(deviceMenuItems(state, actions)[4].checked);
}

TEST(DeviceMenuModel, ModeSubmenusListThePreferredModeOnceAndFirst)
{
    Device capture = makeDevice("sim-1", "Test Capture");
    Device empty = makeDevice("sim-2", "Empty");
    empty.entry.selections.clear();
    capture.entry.saved = capture.modes[1];
    DeviceMenuState state;
    state.devices = {capture.entry, empty.entry};
    state.alwaysUseBestVideoMode = false;
    state.activeDevice = capture.entry.device;
    state.activeFormat = capture.modes[1].format;
    state.activeFrameRate = 30;
    RecordedActions actions;
    const MenuItems items = deviceMenuItems(state, actions);
    ASSERT_EQ(items.size(), 10u);
    const MenuItem& menu = items[4];
    EXPECT_EQ(menu.kind, MenuItem::Kind::submenu);
    EXPECT_EQ(menu.title, "Test Capture");
    EXPECT_EQ(titles(menu.children), (QStringList{QString::fromUtf8("Preferred — ") + label(capture.modes[1]), "---",
                                                  label(capture.modes[0]), label(capture.modes[2])}));
    EXPECT_TRUE(menu.children[0].checked);
    EXPECT_FALSE(menu.children[2].checked);

    menu.children[0].action(false);
    menu.children[3].action(true);
    EXPECT_EQ(actions.calls, std::vector<QString>{"mode sim-1 " + capture.modes[2].id()});

    state.isRecording = true;
    EXPECT_FALSE(deviceMenuItems(state, actions)[4].enabled);
    state.showDetailedVideoFormats = true;
    EXPECT_EQ(deviceMenuItems(state, actions)[4].children[2].title, detailedLabel(capture.modes[0]));
}

TEST(DeviceMenuModel, AllRatesWidenTheListTheMenuShows)
{
    // The capture controller decides which rates are offered; the menu shows exactly them.
    Device capture = makeDevice("sim-1", "Test Capture");
    DeviceMenuState state;
    state.alwaysUseBestVideoMode = false;
    for (const std::size_t shown : {std::size_t(1), std::size_t(3)}) {
        capture.entry.selections.assign(capture.modes.begin(), capture.modes.begin() + long(shown));
        state.devices = {capture.entry};
        RecordedActions actions;
        EXPECT_EQ(deviceMenuItems(state, actions)[3].children.size(), shown);
    }
}

AudioInputDevice audioInput(std::uint32_t id, QString name, bool ismic = false)
{
    return {.id = id, .name = std::move(name), .uid = "uid-" + QString::number(id), .ismic = ismic};
}

TEST(DeviceMenuAudio, SectionFollowsPermissionInputsAndSelection)
{
    using platform::CaptureAuthorization;
    const AudioInputDevice capture = audioInput(5, "Capture Audio");
    const AudioInputDevice mic = audioInput(3, "Webcam Mic", true);
    const AudioInputDevice otherMic = audioInput(4, "Headset Mic", true);
    struct Case {
        const char* what;
        std::optional<CaptureAuthorization> permission;
        OptionalAudioInputDevice selected;
        bool showHidden;
        bool audioEnabled;
        QStringList titles;
        std::vector<MenuItem::Kind> inputKinds; // the items between the two separators
    };
    using K = MenuItem::Kind;
    const Case cases[] = {
        {"denied", CaptureAuthorization::denied, capture, false, true, {"Audio permissions not granted."}, {}},
        {"restricted", CaptureAuthorization::restricted, std::nullopt, false, false,
         {"Audio permissions not granted."}, {}},
        {"not read yet, nothing selected", std::nullopt, std::nullopt, false, false,
         {"No Audio Selected", "---", "Capture Audio", "---", "Enable Audio"}, {K::checkbox}},
        {"microphones hidden unless selected", CaptureAuthorization::authorized, mic, false, true,
         {"Audio: Webcam Mic", "---", "Webcam Mic", "Capture Audio", "---", "Disable Audio"}, {K::checkbox, K::checkbox}},
        {"shown microphones are buttons", CaptureAuthorization::notDetermined, capture, true, false,
         {"Audio: Capture Audio", "---", "Webcam Mic", "Capture Audio", "Headset Mic", "---", "Enable Audio"},
         {K::action, K::checkbox, K::action}},
    };
    for (const Case& c : cases) {
        DeviceMenuState state;
        state.audioPermission = c.permission;
        state.audioInputs = {mic, capture, otherMic};
        state.selectedAudioInput = c.selected;
        state.showHiddenAudioDevices = c.showHidden;
        state.isAudioEnabled = c.audioEnabled;
        RecordedActions actions;
        const MenuItems items = audioMenuItems(state, actions);
        EXPECT_EQ(titles(items), c.titles) << c.what;
        std::vector<MenuItem::Kind> kinds;
        for (std::size_t i = 2; i + 2 < items.size(); ++i)
            kinds.push_back(items[i].kind);
        EXPECT_EQ(kinds, c.inputKinds) << c.what;
        for (const MenuItem& item : items) {
            if (item.kind == K::checkbox) {
                EXPECT_EQ(item.checked, c.selected && item.title == c.selected->name) << c.what;
            }
        }
        // The switch needs a selected input.
        EXPECT_EQ(items.back().enabled, items.size() == 1 || c.selected.has_value()) << c.what;
    }
}

TEST(DeviceMenuAudio, ChoosingAnInputSelectsItOnlyWhenItsIdIsNotTheSelectedOne)
{
    const AudioInputDevice capture = audioInput(5, "Capture Audio");
    AudioInputDevice renamed = capture;
    renamed.name = "Capture Audio (old name)";
    const AudioInputDevice mic = audioInput(3, "Webcam Mic", true);
    DeviceMenuState state;
    state.audioInputs = {capture, audioInput(6, "Line In"), mic};
    state.selectedAudioInput = renamed; // the stored selection carries an older name
    state.showHiddenAudioDevices = true;
    RecordedActions actions;
    const MenuItems items = audioMenuItems(state, actions);
    ASSERT_EQ(titles(items), (QStringList{"Audio: Capture Audio (old name)", "---", "Capture Audio", "Line In",
                                          "Webcam Mic", "---", "Enable Audio"}));
    EXPECT_FALSE(items[2].checked);
    items[2].action(true); // same id: audio on, no new selection
    items[3].action(false); // turning off changes nothing
    items[3].action(true);
    items[4].action(true);
    items[6].action(true);
    EXPECT_EQ(actions.calls,
              (std::vector<QString>{"enable", "select Line In", "enable", "later Webcam Mic", "mute"}));

    state.isRecording = true;
    for (const MenuItem& item : audioMenuItems(state, actions)) {
        if (item.kind != MenuItem::Kind::separator) {
            EXPECT_FALSE(item.enabled) << item.title.toStdString();
        }
    }
}

TEST(DeviceMenuAudio, ThePermissionButtonOpensThePrivacySettingsAndNoDevicesMeansNoSection)
{
    DeviceMenuState state;
    state.audioPermission = platform::CaptureAuthorization::denied;
    RecordedActions actions;
    audioMenuItems(state, actions)[0].action(true);
    EXPECT_EQ(actions.calls, std::vector<QString>{"privacy"});
    state.audioInputs = {audioInput(5, "Capture Audio")};
    EXPECT_EQ(titles(deviceMenuItems(state, actions)), (QStringList{"Mirakey", "---", "No devices available"}));
}

} // namespace
} // namespace vidmira::ui
