#include "automation/actions/DesktopActionBusNames.h"
#include "automation/actions/DesktopActionText.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace vidmira;

TEST(DesktopActionText, ModeDescriptionsRoundRatesWithinAHundredth)
{
    const std::vector<std::pair<double, QString>> cases = {
        {30.0, "30"}, {29.995, "30"}, {29.97, "29.97"}, {23.976, "23.98"}, {59.94, "59.94"}, {60.004, "60"},
    };
    for (const auto& [rate, text] : cases) {
        const AutomationCaptureMode mode{"m", 1920, 1080, rate, "MJPG", {}};
        EXPECT_EQ(actionModeDescription(mode), "1920x1080 @ " + text + QStringLiteral(" FPS \u2022 MJPG")) << rate;
    }
}

TEST(DesktopActionText, DevicesSharingANameAreKeyedWithTheirIds)
{
    const std::vector<AutomationCaptureDevice> devices = {
        {"usb-1", "Cam", "", "", {}}, {"usb-2", "Cam", "", "", {}}, {"usb-3", "Capture HD", "", "", {}}};
    EXPECT_EQ(actionDeviceMap(devices),
              (QJsonObject{{"Cam [usb-1]", "usb-1"}, {"Cam [usb-2]", "usb-2"}, {"Capture HD", "usb-3"}}));
    EXPECT_EQ(actionDeviceMap({}), QJsonObject());

    // Keys that still collide: a name like another's bracketed key, and a device listed twice.
    const std::vector<AutomationCaptureDevice> clashing = {{"a", "Cam", "", "", {}},
                                                           {"a", "Cam", "", "", {}},
                                                           {"x", "Cam [a]", "", "", {}}};
    EXPECT_EQ(actionDeviceMap(clashing),
              (QJsonObject{{"Cam [a]", "a"}, {"Cam [a] (2)", "a"}, {"Cam [a] (3)", "x"}}));
}

TEST(DesktopActionText, RecordsArePrettyPrintedWithTwoSpacesAndSortedKeys)
{
    const QJsonObject record{{"zeta", 1}, {"alpha", QJsonArray{"a", "b"}}, {"mid", QJsonObject{{"k", true}}}};
    EXPECT_EQ(actionJSON(record), "{\n"
                                  "  \"alpha\": [\n"
                                  "    \"a\",\n"
                                  "    \"b\"\n"
                                  "  ],\n"
                                  "  \"mid\": {\n"
                                  "    \"k\": true\n"
                                  "  },\n"
                                  "  \"zeta\": 1\n"
                                  "}");
    // Leading blanks inside a string are the string's, not indentation.
    const QString spaced = actionJSON(QJsonObject{{"lines", QJsonArray{"    four"}}});
    EXPECT_EQ(QJsonDocument::fromJson(spaced.toUtf8()).object().value("lines"), QJsonArray{"    four"});
}

TEST(DesktopActionBusNames, BuiltFromTheApplicationIdentifier)
{
    struct Case {
        QString identifier;
        QString service;
        QString path;
    };
    const std::vector<Case> cases = {
        {"app.vidmira.Vidmira", "app.vidmira.Vidmira", "/app/vidmira/Vidmira/Actions"},
        {"com.my-company.3d.App", "com.my_company._3d.App", "/com/my_company/_3d/App/Actions"},
        {"Vidmira", "app.Vidmira", "/app/Vidmira/Actions"},
        {"a..b", "a.b", "/a/b/Actions"},
    };
    for (const auto& c : cases) {
        const auto names = desktopActionBusNames(c.identifier);
        EXPECT_EQ(names.service, c.service) << c.identifier.toStdString();
        EXPECT_EQ(names.path, c.path) << c.identifier.toStdString();
        EXPECT_EQ(names.interface, c.service + ".Actions");
        EXPECT_EQ(names.errorPrefix, c.service + ".Actions.Error");
    }
}
