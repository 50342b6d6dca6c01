#include "Scenario.h"
#include "ScenarioFrames.h"

#include "platform/video/FourCharCode.h"
#include "platform/video/simulated/SimulatedCaptureSystem.h"

#include <QColor>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vidmira::testbed {
namespace {

QString errorOf(const QByteArray& json, const QString& folder = QDir::tempPath())
{
    try {
        parseScenario(json, folder);
    } catch (const ScenarioError& error) {
        return QString::fromStdString(error.what());
    }
    return {};
}

TEST(ScenarioTest, ReadsDevicesFormatsFramesSettingsAndEvents)
{
    const Scenario scenario = parseScenario(R"({
        "settings": { "automationControlEnabled": true, "sharpeningStrength": 0.25 },
        "devices": [ { "uniqueID": "sim-1", "localizedName": "Test Capture", "manufacturer": "Test",
                       "modelID": "1234:5678",
                       "formats": [ { "width": 1920, "height": 1080, "fourcc": "MJPG", "rates": [60, 30] },
                                    { "width": 1280, "height": 720, "fourcc": "YUYV", "range": [5, 10] } ],
                       "frames": { "text": ["line one", "line two"], "changedText": ["line three"] },
                       "changeEvery": 2.0 } ],
        "events": [ { "at": 5.0, "unplug": "sim-1" },
                    { "at": 8.0, "plug": { "uniqueID": "sim-2", "formats": [] } } ],
        "audioInputs": [ { "uid": "sim-audio-1", "name": "Test Capture Audio" }, { "uid": "mic", "channels": 1 } ]
    })",
                                            QDir::tempPath());
    ASSERT_EQ(scenario.settings.size(), 2u);
    EXPECT_EQ(scenario.settings[0].first, "automationControlEnabled");
    ASSERT_EQ(scenario.devices.size(), 1u);
    const auto& device = scenario.devices.front();
    EXPECT_EQ(device.spec.uniqueID, "sim-1");
    EXPECT_EQ(device.spec.modelID, "1234:5678");
    ASSERT_EQ(device.spec.formats.size(), 2u);
    EXPECT_EQ(device.spec.formats[0].pixelFormat, platform::pixelformat::mjpg);
    ASSERT_EQ(device.spec.formats[0].frameRateRanges.size(), 2u);
    EXPECT_DOUBLE_EQ(device.spec.formats[0].frameRateRanges[1].maxFrameRate, 30);
    EXPECT_EQ(device.spec.formats[1].pixelFormat, platform::pixelformat::yuyv);
    EXPECT_DOUBLE_EQ(device.spec.formats[1].frameRateRanges[0].minFrameRate, 5);
    EXPECT_DOUBLE_EQ(device.spec.formats[1].frameRateRanges[0].maxFrameRate, 10);
    EXPECT_EQ(device.frames.kind, FrameSource::Kind::text);
    EXPECT_EQ(device.frames.lines, QStringList({"line one", "line two"}));
    EXPECT_EQ(device.frames.changedLines, QStringList({"line three"}));
    EXPECT_EQ(device.changeEvery, 2.0);

    ASSERT_EQ(scenario.audioInputs.size(), 2u);
    EXPECT_EQ(scenario.audioInputs[0].id, 1u);
    EXPECT_EQ(scenario.audioInputs[0].uid, "sim-audio-1");
    EXPECT_EQ(scenario.audioInputs[0].name, "Test Capture Audio");
    EXPECT_EQ(scenario.audioInputs[0].inputChannels, 2);
    EXPECT_EQ(scenario.audioInputs[1].id, 2u);
    EXPECT_FALSE(scenario.audioInputs[1].name);
    EXPECT_EQ(scenario.audioInputs[1].inputChannels, 1);

    ASSERT_EQ(scenario.events.size(), 2u);
    platform::simulated::SimulatedCaptureSystem system;
    addScenarioDevice(system, device, false);
    EXPECT_EQ(system.videoDevices().size(), 1u);
    scenario.events[0].apply(system);
    EXPECT_TRUE(system.videoDevices().empty());
    scenario.events[1].apply(system);
    ASSERT_EQ(system.videoDevices().size(), 1u);
    EXPECT_EQ(system.videoDevices().front()->uniqueID(), "sim-2");
}

TEST(ScenarioTest, AnImportEventNamesItsPackageFromTheScenariosFolder)
{
    const Scenario scenario = parseScenario(R"({"events": [{"at": 2, "importEffect": "glow.vmfx"},
                                                           {"at": 3, "importEffect": "/abs/other.vmfx"}]})",
                                            QStringLiteral("/scenarios"));
    ASSERT_EQ(scenario.events.size(), 2u);
    EXPECT_EQ(scenario.events[0].at, 2.0);
    EXPECT_EQ(scenario.events[0].importsEffect, QStringLiteral("/scenarios/glow.vmfx"));
    EXPECT_FALSE(scenario.events[0].apply);
    EXPECT_EQ(scenario.events[1].importsEffect, QStringLiteral("/abs/other.vmfx"));
}

TEST(ScenarioTest, AnEmptyScenarioHasNoDeviceAndNoSetting)
{
    const Scenario scenario = parseScenario("{}", QDir::tempPath());
    EXPECT_TRUE(scenario.settings.empty());
    EXPECT_TRUE(scenario.devices.empty());
    EXPECT_TRUE(scenario.events.empty());
}

TEST(ScenarioTest, WhatItCannotUseIsAnErrorNamingIt)
{
    struct Case {
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {R"({"dongles": [{"identifier": "8F0C2C1E-6B0A-4C1D-9E2F-0123456789AB", "rssi": 1}]})",
         "Unknown dongle member \"rssi\"."},
        {R"({"dongles": [{"name": "x"}]})", "A dongle needs an \"identifier\"."},
        {R"({"dongles": [{"identifier": "not a uuid"}]})", "\"identifier\" must be a UUID."},
        {R"({"dongles": [{"identifier": "8F0C2C1E-6B0A-4C1D-9E2F-0123456789AB", "pairing": "maybe"}]})",
         "\"pairing\" must be \"accept\" or \"refuse\"."},
        {R"({"audioInputs": [{"name": "x"}]})", "An audio input needs a \"uid\"."},
        {R"({"audioInputs": [{"uid": "x", "volume": 1}]})", "Unknown audio input member \"volume\"."},
        {R"({"audioInputs": [{"uid": "x", "channels": 0}]})", "\"channels\" must be a whole number from 1 to 32."},
        {R"({"widgets": []})", "Unknown scenario member \"widgets\"."},
        {R"({"devices": [{"uniqueID": "a", "colour": 1}]})", "Unknown device member \"colour\"."},
        {R"({"devices": [{"uniqueID": "a", "formats": [{"width": 1, "height": 1, "fourcc": "MJPG", "rates": [30],
             "depth": 8}]}]})",
         "Unknown format member \"depth\"."},
        {R"({"events": [{"at": 1, "dongleDisconnect": "x"}]})", "\"dongleDisconnect\" must be a UUID."},
        {R"({"devices": [{"frames": {"video": "a.mov"}, "uniqueID": "a"}]})", "Unknown frames member \"video\"."},
        {R"({"devices": [{"localizedName": "a"}]})", "A device needs a \"uniqueID\"."},
        {R"({"devices": [{"uniqueID": "a", "formats": [{"width": 1, "height": 1, "fourcc": "MJPEG",
             "rates": [30]}]}]})",
         "\"fourcc\" must have four characters."},
        {R"({"devices": [{"uniqueID": "a", "formats": [{"width": 1, "height": 1, "fourcc": "MJPG"}]}]})",
         "A format needs \"rates\" or \"range\"."},
        {R"({"devices": [{"uniqueID": "a", "formats": [{"width": 1, "height": 1, "fourcc": "MJPG",
             "range": [10, 5]}]}]})",
         "\"range\" must start with its lowest rate."},
        {R"({"devices": [{"uniqueID": "a", "frames": {"pattern": "zebra"}}]})", "Unknown pattern \"zebra\"."},
        {R"({"devices": [{"uniqueID": "a", "frames": {"pattern": "bars", "text": []}}]})",
         "\"frames\" must hold exactly one of \"image\", \"text\" and \"pattern\"."},
        {R"({"devices": [{"uniqueID": "a", "frames": {"pattern": "bars", "changedText": []}}]})",
         "\"changedText\" goes with \"text\" only."},
        {R"({"devices": [{"uniqueID": "a", "changeEvery": 0}]})", "\"changeEvery\" must be more than 0 seconds."},
        {R"({"modelServer": "ftp://127.0.0.1:1"})", "\"modelServer\" must be an http address."},
        {R"({"events": [{"unplug": "a"}]})", "An event needs \"at\"."},
        {R"({"events": [{"at": 1, "unplug": "a", "plug": {"uniqueID": "b"}}]})",
         "An event needs exactly one action."},
        {R"({"events": [{"at": 1, "startCaptureAreaSelection": 1}]})", "\"startCaptureAreaSelection\" must be true."},
        {R"({"events": [{"at": 1, "importEffect": 1}]})", "\"importEffect\" must be a string."},
        {R"({"devices": {}})", "\"devices\" must be an array."},
        {R"([])", "The scenario must be a JSON object."},
        {R"({"devices": [)", "The scenario is not JSON: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_TRUE(errorOf(c.json).startsWith(QString::fromUtf8(c.error))) << errorOf(c.json).toStdString();
    }
}

TEST(ScenarioTest, AnImageIsFoundBesideTheScenarioAndScaledToEachFormat)
{
    QTemporaryDir folder;
    QImage still(4, 2, QImage::Format_ARGB32);
    still.fill(QColor(10, 200, 30));
    ASSERT_TRUE(still.save(folder.filePath("still.png")));

    const Scenario scenario =
        parseScenario(R"({"devices": [{"uniqueID": "a", "frames": {"image": "still.png"}}]})", folder.path());
    const FrameSource& source = scenario.devices.front().frames;
    ASSERT_EQ(source.kind, FrameSource::Kind::image);
    const QImage picture = renderFramePicture(source, QSize(64, 36), 0);
    EXPECT_EQ(picture.size(), QSize(64, 36));
    EXPECT_EQ(picture.pixelColor(32, 18), QColor(10, 200, 30));

    EXPECT_EQ(errorOf(R"({"devices": [{"uniqueID": "a", "frames": {"image": "missing.png"}}]})", folder.path()),
              "The image \"" + folder.filePath("missing.png") + "\" cannot be read.");
}

TEST(ScenarioFramesTest, TextIsBlackOnWhiteAndBarsShowEightColours)
{
    FrameSource text;
    text.kind = FrameSource::Kind::text;
    text.lines = {QStringLiteral("HELLO WORLD")};
    const QImage page = renderFramePicture(text, QSize(640, 360), 0);
    EXPECT_EQ(page.pixelColor(630, 350), QColor(Qt::white));
    int dark = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 400; ++x)
            dark += qGray(page.pixel(x, y)) < 64 ? 1 : 0;
    EXPECT_GT(dark, 300) << "the line is drawn large, in black";

    const QImage inverted = renderFramePicture(text, QSize(640, 360), 1);
    EXPECT_EQ(inverted.pixelColor(630, 350), QColor(Qt::black)) << "an odd change shows the picture inverted";
    text.changedLines = {QStringLiteral("SECOND PAGE")};
    const QImage changed = renderFramePicture(text, QSize(640, 360), 1);
    EXPECT_EQ(changed.pixelColor(630, 350), QColor(Qt::white)) << "changed text is another page, not inverted";
    EXPECT_NE(changed, page);
    EXPECT_EQ(renderFramePicture(text, QSize(640, 360), 2), page);

    const QImage bars = renderFramePicture(FrameSource{}, QSize(160, 90), 0);
    QList<QRgb> colours;
    for (int i = 0; i < 8; ++i)
        colours << bars.pixel(i * 20 + 10, 45);
    EXPECT_EQ(colours.first(), QColor(Qt::white).rgb());
    EXPECT_EQ(colours.last(), QColor(Qt::black).rgb());
    EXPECT_EQ(QSet<QRgb>(colours.begin(), colours.end()).size(), 8);
}

TEST(ScenarioFramesTest, ThePainterFillsEveryRowOfTheFrame)
{
    auto frame = platform::VideoFrame::allocate(32, 18, platform::pixelformat::bgra, 32 * 4 + 16);
    makeFramePainter(FrameSource{}, std::nullopt)(*frame, 0);
    // Row 17, first bar: white in BGRA.
    const std::uint8_t* last = frame->plane(0) + 17 * frame->stride(0);
    EXPECT_EQ(last[0], 255);
    EXPECT_EQ(last[1], 255);
    EXPECT_EQ(last[2], 255);
}

} // namespace
} // namespace vidmira::testbed
