#include "automation/AutomationInputNames.h"
#include "automation/ClientLogText.h"
#include "automation/VidmiraAutomationError.h"

#include <gtest/gtest.h>

using namespace vidmira;

namespace {

TEST(AutomationInputNamesTest, KeyNames)
{
    struct Case {
        const char* name;
        std::optional<std::uint8_t> usage;
    };
    const std::vector<Case> cases = {
        {"enter", 0x28},     {"Return", 0x28},      {"ESC", 0x29},          {"page_up", 0x4B},
        {"Page Down", 0x4E}, {"print screen", 0x46}, {"f12", 0x45},          {"up", 0x52},
        {"a", 0x04},         {"Z", 0x1D},           {"1", 0x1E},            {"9", 0x26},
        {"0", 0x27},         {"pageup", {}},        {"page-up", {}},        {"f13", {}},
        {"-", {}},           {"a ", {}},            {" enter", {}},         {"", {}},
        {"é", {}},           {"ab", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(usbKeycode(QString::fromUtf8(c.name)), c.usage) << c.name;
}

TEST(AutomationInputNamesTest, ModifiersAndButtons)
{
    EXPECT_EQ(usbModifiers({}), 0);
    EXPECT_EQ(usbModifiers({"Ctrl", "shift", "ALT", "win"}), 0x0F);
    EXPECT_EQ(usbModifiers({"command", "cmd", "gui"}), 0x08);
    EXPECT_EQ(mouseButton("Primary"), 0x01);
    EXPECT_EQ(mouseButton("secondary"), 0x02);
    EXPECT_EQ(mouseButton("middle"), 0x04);
    const auto failure = [](const auto& run) {
        try {
            run();
        } catch (const VidmiraAutomationError& error) {
            return error.description();
        }
        return QStringLiteral("<none>");
    };
    EXPECT_EQ(failure([] { usbModifiers({"shift", "Hyper"}); }), "Unsupported modifier: Hyper.");
    EXPECT_EQ(failure([] { mouseButton("Back"); }), "Unsupported mouse button: Back.");
}

TEST(ClientLogTextTest, EscapesControlCharactersAndCutsTo200)
{
    EXPECT_EQ(clientLogText(QStringLiteral("a\nb\r\tc\\d\u0007\u202e")), QStringLiteral("a\\nb\\r\\tc\\\\d\\u{0007}\\u{202e}"));
    EXPECT_EQ(clientLogText(QStringLiteral("Page Up")), "Page Up");
    EXPECT_EQ(clientLogText(QString(300, u'x')).size(), 200);
    EXPECT_EQ(clientLogText(QString(150, u'\n')).size(), 200);
}

} // namespace
