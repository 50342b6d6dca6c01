#include "dongle/EvdevKeys.h"
#include "dongle/MirakeyInputReport.h"
#include "dongle/MirakeyKeyTables.h"
#include "dongle/ModifierTracker.h"

#include <gtest/gtest.h>

#include <map>

namespace vidmira::mirakey {
namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

TEST(MirakeyInputReportTest, BuildsTheFifteenByteRecords)
{
    struct Case {
        const char* what;
        MirakeyInputReport report;
        const char* bytes;
    };
    const Case cases[] = {
        {"Shift+A", inputReport(keyboardReport, 0x02, 0, 0, 0, 0, {0x04}), "01 02 00 00 00 00 00 00 00 04 00 00 00 00 00"},
        {"mouse", inputReport(mouseReport, 0, 0x01, -1, 300, -32768, {}), "02 00 01 FF FF 01 2C 80 00 00 00 00 00 00 00"},
        {"play", inputReport(consumerReport, 0, 0, 0xCD, 0, 0, {}), "04 00 00 00 CD 00 00 00 00 00 00 00 00 00 00"},
        {"seven keys", inputReport(keyboardReport, 0, 0, 0, 0, 0, {1, 2, 3, 4, 5, 6, 7}),
         "01 00 00 00 00 00 00 00 00 01 02 03 04 05 06"},
        {"no keys", inputReport(keyboardReport, 0, 0, 0, 0, 0, {}), "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"keyboard release", keyboardReleaseReport(), "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"mouse release", mouseReleaseReport(), "02 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"consumer release", consumerReleaseReport(), "04 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"pairing trigger", pairingTrigger(), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.report.toHex(' ').toUpper(), hex(c.bytes).toHex(' ').toUpper()) << c.what;
}

TEST(MirakeyInputReportTest, NarrowsByClamping)
{
    EXPECT_EQ(clampToInt16(40000), 32767);
    EXPECT_EQ(clampToInt16(-40000), -32768);
    EXPECT_EQ(clampToInt16(-32768), -32768);
    EXPECT_EQ(clampToInt16(65536 + 5), 32767); // wrapping would give 5
    EXPECT_EQ(clampToInt16(-7), -7);
}

// The key table as listed for the dongle, column by column: (code, usage); codes not listed
// have no usage.
const std::map<int, int> expectedKeyTable = {
    {0, 0x04},   {1, 0x16},   {2, 0x07},   {3, 0x09},   {4, 0x0B},   {5, 0x0A},   {6, 0x1D},   {7, 0x1B},
    {8, 0x06},   {9, 0x19},   {11, 0x05},  {12, 0x14},  {13, 0x1A},  {14, 0x08},  {15, 0x15},  {16, 0x1C},
    {17, 0x17},  {18, 0x1E},  {19, 0x1F},  {20, 0x20},  {21, 0x21},  {22, 0x23},  {23, 0x22},  {24, 0x2E},
    {25, 0x26},  {26, 0x24},  {27, 0x2D},  {28, 0x25},  {29, 0x27},  {30, 0x30},  {31, 0x12},  {32, 0x18},
    {33, 0x2F},  {34, 0x0C},  {35, 0x13},  {36, 0x28},  {37, 0x0F},  {38, 0x0D},  {39, 0x34},  {40, 0x0E},
    {41, 0x33},  {42, 0x31},  {43, 0x36},  {44, 0x38},  {45, 0x11},  {46, 0x10},  {47, 0x37},  {48, 0x2B},
    {49, 0x2C},  {50, 0x35},  {51, 0x2A},  {53, 0x29},  {65, 0x63},  {67, 0x55},  {69, 0x57},  {71, 0x53},
    {75, 0x54},  {76, 0x28},  {78, 0x56},  {81, 0x58},  {82, 0x62},  {83, 0x59},  {84, 0x5A},  {85, 0x5B},
    {86, 0x5C},  {87, 0x5D},  {88, 0x5E},  {89, 0x5F},  {91, 0x60},  {92, 0x61},  {96, 0x3E},  {97, 0x3F},
    {98, 0x40},  {99, 0x3C},  {100, 0x41}, {101, 0x42}, {103, 0x44}, {105, 0x46}, {106, 0x49}, {107, 0x47},
    {109, 0x43}, {111, 0x45}, {113, 0x48}, {115, 0x4A}, {116, 0x4B}, {117, 0x4C}, {118, 0x3D}, {119, 0x4D},
    {120, 0x3B}, {121, 0x4E}, {122, 0x3A}, {123, 0x50}, {124, 0x4F}, {125, 0x51}, {126, 0x52},
};

TEST(MirakeyKeyTablesTest, KeyCodesMatchTheWholeTable)
{
    int without = 0;
    for (int code = 0; code < 127; ++code) {
        const auto usage = usbKeycode(static_cast<std::uint16_t>(code));
        auto expected = expectedKeyTable.find(code);
        if (expected == expectedKeyTable.end()) {
            EXPECT_FALSE(usage) << "code " << code;
            ++without;
        } else {
            ASSERT_TRUE(usage) << "code " << code;
            EXPECT_EQ(*usage, expected->second) << "code " << code;
        }
    }
    EXPECT_EQ(without, 32);
    for (int code : {127, 128, 200, 0xFFFF})
        EXPECT_FALSE(usbKeycode(static_cast<std::uint16_t>(code))) << code;
    EXPECT_FALSE(usbKeycode(56)); // Shift
    EXPECT_FALSE(usbKeycode(114)); // Help, where a PC keyboard has Insert
}

TEST(MirakeyKeyTablesTest, ModifierFlagsKeepTheFourModifiersOnly)
{
    using namespace modifierflag;
    EXPECT_EQ(usbModifiers(capsLock), 0x00);
    EXPECT_EQ(usbModifiers(function), 0x00);
    EXPECT_EQ(usbModifiers(numericPad | help | 0xFF), 0x00);
    EXPECT_EQ(usbModifiers(control), 0x01);
    EXPECT_EQ(usbModifiers(shift), 0x02);
    EXPECT_EQ(usbModifiers(option), 0x04);
    EXPECT_EQ(usbModifiers(command), 0x08);
    EXPECT_EQ(usbModifiers(control | shift | option | command | capsLock), 0x0F);
}

TEST(MirakeyKeyTablesTest, MediaTypesGiveConsumerUsages)
{
    const std::map<int, int> expected = {{0, 0xE9},  {1, 0xEA},  {2, 0x6F},  {3, 0x70},  {7, 0xE2},
                                         {16, 0xCD}, {17, 0xB5}, {18, 0xB6}, {19, 0xB3}, {20, 0xB4}};
    for (int type = -3; type < 25; ++type) {
        auto it = expected.find(type);
        EXPECT_EQ(consumerUsage(type), it == expected.end() ? std::nullopt : std::optional<int>(it->second))
            << "type " << type;
    }
}

TEST(MirakeyKeyTablesTest, AsciiTypesOnTheUsLayout)
{
    int mapped = 0;
    for (int byte = 0; byte < 256; ++byte) {
        const auto press = usbKeypress(static_cast<std::uint8_t>(byte));
        const bool expected = byte == 9 || byte == 10 || (byte >= 32 && byte <= 126);
        EXPECT_EQ(press.has_value(), expected) << byte;
        if (press) {
            ++mapped;
            EXPECT_TRUE(press->first == 0x00 || press->first == 0x02) << byte;
        }
    }
    EXPECT_EQ(mapped, 97);
    using Press = std::pair<std::uint8_t, std::uint8_t>;
    const std::pair<char, Press> samples[] = {
        {'A', {0x02, 0x04}}, {'a', {0x00, 0x04}}, {'z', {0x00, 0x1D}}, {'Z', {0x02, 0x1D}},
        {'~', {0x02, 0x35}}, {'\n', {0x00, 0x28}}, {'\t', {0x00, 0x2B}}, {' ', {0x00, 0x2C}},
        {'0', {0x00, 0x27}}, {'1', {0x00, 0x1E}}, {'9', {0x00, 0x26}}, {'!', {0x02, 0x1E}},
        {')', {0x02, 0x27}}, {'-', {0x00, 0x2D}}, {'_', {0x02, 0x2D}}, {'/', {0x00, 0x38}},
        {'?', {0x02, 0x38}}, {'"', {0x02, 0x34}}, {'|', {0x02, 0x31}}, {'`', {0x00, 0x35}},
    };
    for (const auto& [ch, press] : samples)
        EXPECT_EQ(usbKeypress(static_cast<std::uint8_t>(ch)), press) << ch;
    EXPECT_FALSE(usbKeypress(13));
    EXPECT_FALSE(usbKeypress(127));
}

TEST(EvdevKeysTest, PhysicalKeysReachTheKeyTable)
{
    struct Case {
        const char* key;
        std::uint32_t evdev;
        std::optional<std::uint8_t> usage;
    };
    const Case cases[] = {
        {"A", 30, 0x04},          {"Z", 44, 0x1D},          {"Q", 16, 0x14},
        {"M", 50, 0x10},          {"1", 2, 0x1E},           {"0", 11, 0x27},
        {"Enter", 28, 0x28},      {"Keypad Enter", 96, 0x28}, {"Keypad =", 117, 0x58},
        {"Insert", 110, 0x49},    {"Print Screen", 99, 0x46}, {"Scroll Lock", 70, 0x47},
        {"Pause", 119, 0x48},     {"Num Lock", 69, 0x53},   {"Delete", 111, 0x4C},
        {"Backspace", 14, 0x2A},  {"Up", 103, 0x52},        {"Left", 105, 0x50},
        {"F1", 59, 0x3A},         {"F12", 88, 0x45},        {"F13", 183, 0x46},
        {"Keypad 7", 71, 0x5F},   {"Keypad .", 83, 0x63},   {"Keypad /", 98, 0x54},
        {"Caps Lock", 58, std::nullopt}, {"F17", 187, std::nullopt}, {"Left Shift", 42, std::nullopt},
        {"Right Shift", 54, std::nullopt}, {"Left Ctrl", 29, std::nullopt}, {"Right Alt", 100, std::nullopt},
        {"Left Super", 125, std::nullopt}, {"Right Super", 126, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto mac = macKeyCode(c.evdev);
        ASSERT_TRUE(mac) << c.key;
        EXPECT_EQ(usbKeycode(*mac), c.usage) << c.key;
    }
    EXPECT_FALSE(macKeyCode(0));
    EXPECT_FALSE(macKeyCode(84));
    EXPECT_FALSE(macKeyCode(100000));
}

TEST(EvdevKeysTest, EveryLetterKeyTypesItsLetter)
{
    // The letter keys in evdev order on a US layout.
    const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const std::uint32_t firsts[] = {16, 30, 44};
    for (int row = 0; row < 3; ++row) {
        for (int i = 0; rows[row][i]; ++i) {
            const auto mac = macKeyCode(firsts[row] + static_cast<std::uint32_t>(i));
            ASSERT_TRUE(mac) << rows[row][i];
            EXPECT_EQ(usbKeycode(*mac), usbKeypress(static_cast<std::uint8_t>(rows[row][i]))->second) << rows[row][i];
        }
    }
}

TEST(EvdevKeysTest, MediaKeysTakeTheirTypes)
{
    const std::pair<std::uint32_t, std::optional<int>> cases[] = {
        {115, 0xE9}, {114, 0xEA}, {113, 0xE2}, {225, 0x6F}, {224, 0x70}, {164, 0xCD},
        {200, 0xCD}, {163, 0xB5}, {165, 0xB6}, {208, 0xB3}, {168, 0xB4}, {161, std::nullopt},
    };
    for (const auto& [evdev, usage] : cases) {
        const auto type = mediaKeyType(evdev);
        ASSERT_TRUE(type) << evdev;
        EXPECT_EQ(consumerUsage(*type), usage) << evdev;
    }
    EXPECT_FALSE(mediaKeyType(30)); // A
    EXPECT_FALSE(mediaKeyType(58)); // Caps Lock is a key, not a media key
}

TEST(ModifierTrackerTest, TracksLeftAndRightApartAfterEachEvent)
{
    ModifierTracker tracker;
    struct Step {
        bool down;
        std::uint16_t key;
        std::uint8_t expected;
    };
    const Step steps[] = {
        {true, 56, 0x02},  // Left Shift down: Shift applies to this very event
        {true, 60, 0x02},  // Right Shift down
        {false, 56, 0x02}, // Left Shift up: the right one still holds Shift
        {false, 60, 0x00}, // Right Shift up: nothing stays pressed
        {true, 59, 0x01},  {true, 61, 0x05}, {true, 54, 0x0D}, {true, 57, 0x0D}, // Caps Lock is no modifier
        {false, 59, 0x0C}, {false, 61, 0x08}, {false, 54, 0x00},
        {false, 55, 0x00}, // a release without a press changes nothing
    };
    for (const auto& step : steps) {
        if (step.down)
            tracker.keyDown(step.key);
        else
            tracker.keyUp(step.key);
        EXPECT_EQ(tracker.modifierByte(), step.expected) << (step.down ? "down " : "up ") << step.key;
    }
    tracker.keyDown(62);
    tracker.releaseAll();
    EXPECT_EQ(tracker.modifierByte(), 0);
    EXPECT_FALSE(tracker.keyDown(0));
}

} // namespace
} // namespace vidmira::mirakey
