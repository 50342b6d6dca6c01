#include "dongle/EvdevKeys.h"
#include "dongle/MirakeyInputReport.h"
#include "dongle/MirakeyKeyTables.h"
#include "dongle/ModifierTracker.h"

#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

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

// The typing table as listed for the dongle, row by row: the characters of a row and the
// keycodes they take, in the same order.
TEST(MirakeyKeyTablesTest, AsciiTypesEveryRowOfTheTable)
{
    struct Row {
        const char* characters;
        std::uint8_t modifier;
        std::vector<std::uint8_t> keycodes;
    };
    const auto run = [](std::uint8_t first, int count) {
        std::vector<std::uint8_t> codes;
        for (int i = 0; i < count; ++i)
            codes.push_back(static_cast<std::uint8_t>(first + i));
        return codes;
    };
    const Row rows[] = {
        {"\t", 0x00, {0x2B}},
        {"\n", 0x00, {0x28}},
        {" ", 0x00, {0x2C}},
        {"abcdefghijklmnopqrstuvwxyz", 0x00, run(0x04, 26)},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0x02, run(0x04, 26)},
        {"123456789", 0x00, run(0x1E, 9)},
        {"0", 0x00, {0x27}},
        {"-=[]\\;'`,./", 0x00, {0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38}},
        {"!@#$%^&*()", 0x02, run(0x1E, 10)},
        {"_+{}|:\"~<>?", 0x02, {0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38}},
    };
    std::map<int, std::pair<std::uint8_t, std::uint8_t>> expected;
    for (const auto& row : rows) {
        const std::string characters(row.characters);
        ASSERT_EQ(characters.size(), row.keycodes.size()) << row.characters;
        for (std::size_t i = 0; i < characters.size(); ++i)
            expected[static_cast<unsigned char>(characters[i])] = {row.modifier, row.keycodes[i]};
    }
    ASSERT_EQ(expected.size(), 97u) << "every typeable byte is in exactly one row";
    for (int byte = 0; byte < 256; ++byte) {
        const auto press = usbKeypress(static_cast<std::uint8_t>(byte));
        const auto it = expected.find(byte);
        if (it == expected.end()) {
            EXPECT_FALSE(press) << "byte " << byte;
        } else {
            EXPECT_EQ(press, it->second) << "byte " << byte << " '" << char(byte) << "'";
        }
    }
}

// Every physical key that reaches the target, by its kernel key code: the virtual key code
// of the key with the same legend, and through it the usage the key table gives. Keys that
// send nothing still take their code, so that held modifiers are tracked.
TEST(EvdevKeysTest, EveryPhysicalKeyTakesTheCodeOfTheKeyWithItsLegend)
{
    struct Key {
        const char* name;
        std::uint32_t evdev;
        std::uint16_t mac;
        std::optional<std::uint8_t> usage;
    };
    const Key keys[] = {
        {"Escape", KEY_ESC, 53, 0x29},
        {"1", KEY_1, 18, 0x1E}, {"2", KEY_2, 19, 0x1F}, {"3", KEY_3, 20, 0x20}, {"4", KEY_4, 21, 0x21},
        {"5", KEY_5, 23, 0x22}, {"6", KEY_6, 22, 0x23}, {"7", KEY_7, 26, 0x24}, {"8", KEY_8, 28, 0x25},
        {"9", KEY_9, 25, 0x26}, {"0", KEY_0, 29, 0x27},
        {"Minus", KEY_MINUS, 27, 0x2D}, {"Equals", KEY_EQUAL, 24, 0x2E},
        {"Backspace", KEY_BACKSPACE, 51, 0x2A}, {"Tab", KEY_TAB, 48, 0x2B},
        {"Q", KEY_Q, 12, 0x14}, {"W", KEY_W, 13, 0x1A}, {"E", KEY_E, 14, 0x08}, {"R", KEY_R, 15, 0x15},
        {"T", KEY_T, 17, 0x17}, {"Y", KEY_Y, 16, 0x1C}, {"U", KEY_U, 32, 0x18}, {"I", KEY_I, 34, 0x0C},
        {"O", KEY_O, 31, 0x12}, {"P", KEY_P, 35, 0x13},
        {"Left bracket", KEY_LEFTBRACE, 33, 0x2F}, {"Right bracket", KEY_RIGHTBRACE, 30, 0x30},
        {"Return", KEY_ENTER, 36, 0x28}, {"Left Control", KEY_LEFTCTRL, 59, std::nullopt},
        {"A", KEY_A, 0, 0x04}, {"S", KEY_S, 1, 0x16}, {"D", KEY_D, 2, 0x07}, {"F", KEY_F, 3, 0x09},
        {"G", KEY_G, 5, 0x0A}, {"H", KEY_H, 4, 0x0B}, {"J", KEY_J, 38, 0x0D}, {"K", KEY_K, 40, 0x0E},
        {"L", KEY_L, 37, 0x0F},
        {"Semicolon", KEY_SEMICOLON, 41, 0x33}, {"Apostrophe", KEY_APOSTROPHE, 39, 0x34},
        {"Grave accent", KEY_GRAVE, 50, 0x35}, {"Left Shift", KEY_LEFTSHIFT, 56, std::nullopt},
        {"Backslash", KEY_BACKSLASH, 42, 0x31},
        {"Z", KEY_Z, 6, 0x1D}, {"X", KEY_X, 7, 0x1B}, {"C", KEY_C, 8, 0x06}, {"V", KEY_V, 9, 0x19},
        {"B", KEY_B, 11, 0x05}, {"N", KEY_N, 45, 0x11}, {"M", KEY_M, 46, 0x10},
        {"Comma", KEY_COMMA, 43, 0x36}, {"Full stop", KEY_DOT, 47, 0x37}, {"Slash", KEY_SLASH, 44, 0x38},
        {"Right Shift", KEY_RIGHTSHIFT, 60, std::nullopt}, {"Keypad multiply", KEY_KPASTERISK, 67, 0x55},
        {"Left Alt", KEY_LEFTALT, 58, std::nullopt}, {"Space", KEY_SPACE, 49, 0x2C},
        {"Caps Lock", KEY_CAPSLOCK, 57, std::nullopt},
        {"F1", KEY_F1, 122, 0x3A}, {"F2", KEY_F2, 120, 0x3B}, {"F3", KEY_F3, 99, 0x3C}, {"F4", KEY_F4, 118, 0x3D},
        {"F5", KEY_F5, 96, 0x3E}, {"F6", KEY_F6, 97, 0x3F}, {"F7", KEY_F7, 98, 0x40}, {"F8", KEY_F8, 100, 0x41},
        {"F9", KEY_F9, 101, 0x42}, {"F10", KEY_F10, 109, 0x43}, {"F11", KEY_F11, 103, 0x44},
        {"F12", KEY_F12, 111, 0x45},
        {"Num Lock as Keypad Clear", KEY_NUMLOCK, 71, 0x53}, {"Scroll Lock as F14", KEY_SCROLLLOCK, 107, 0x47},
        {"Keypad 7", KEY_KP7, 89, 0x5F}, {"Keypad 8", KEY_KP8, 91, 0x60}, {"Keypad 9", KEY_KP9, 92, 0x61},
        {"Keypad minus", KEY_KPMINUS, 78, 0x56}, {"Keypad 4", KEY_KP4, 86, 0x5C}, {"Keypad 5", KEY_KP5, 87, 0x5D},
        {"Keypad 6", KEY_KP6, 88, 0x5E}, {"Keypad plus", KEY_KPPLUS, 69, 0x57}, {"Keypad 1", KEY_KP1, 83, 0x59},
        {"Keypad 2", KEY_KP2, 84, 0x5A}, {"Keypad 3", KEY_KP3, 85, 0x5B}, {"Keypad 0", KEY_KP0, 82, 0x62},
        {"Keypad decimal point", KEY_KPDOT, 65, 0x63},
        {"ISO key", KEY_102ND, 10, std::nullopt}, {"JIS underscore", KEY_RO, 94, std::nullopt},
        {"JIS keypad comma", KEY_KPJPCOMMA, 95, std::nullopt}, {"Keypad Enter", KEY_KPENTER, 76, 0x28},
        {"Right Control", KEY_RIGHTCTRL, 62, std::nullopt}, {"Keypad divide", KEY_KPSLASH, 75, 0x54},
        {"Print Screen as F13", KEY_SYSRQ, 105, 0x46}, {"Right Alt", KEY_RIGHTALT, 61, std::nullopt},
        {"Home", KEY_HOME, 115, 0x4A}, {"Up Arrow", KEY_UP, 126, 0x52}, {"Page Up", KEY_PAGEUP, 116, 0x4B},
        {"Left Arrow", KEY_LEFT, 123, 0x50}, {"Right Arrow", KEY_RIGHT, 124, 0x4F}, {"End", KEY_END, 119, 0x4D},
        {"Down Arrow", KEY_DOWN, 125, 0x51}, {"Page Down", KEY_PAGEDOWN, 121, 0x4E},
        {"Insert as F16", KEY_INSERT, 106, 0x49}, {"Forward Delete", KEY_DELETE, 117, 0x4C},
        {"Mute", KEY_MUTE, 74, std::nullopt}, {"Volume Down", KEY_VOLUMEDOWN, 73, std::nullopt},
        {"Volume Up", KEY_VOLUMEUP, 72, std::nullopt}, {"Keypad equals", KEY_KPEQUAL, 81, 0x58},
        {"Pause as F15", KEY_PAUSE, 113, 0x48}, {"Hangeul as JIS Kana", KEY_HANGEUL, 104, std::nullopt},
        {"Hanja as JIS Eisu", KEY_HANJA, 102, std::nullopt}, {"JIS Yen", KEY_YEN, 93, std::nullopt},
        {"Left Super", KEY_LEFTMETA, 55, std::nullopt}, {"Right Super", KEY_RIGHTMETA, 54, std::nullopt},
        {"Menu", KEY_COMPOSE, 110, std::nullopt}, {"Help", KEY_HELP, 114, std::nullopt},
        {"F13", KEY_F13, 105, 0x46}, {"F14", KEY_F14, 107, 0x47}, {"F15", KEY_F15, 113, 0x48},
        {"F16", KEY_F16, 106, 0x49}, {"F17", KEY_F17, 64, std::nullopt}, {"F18", KEY_F18, 79, std::nullopt},
        {"F19", KEY_F19, 80, std::nullopt}, {"F20", KEY_F20, 90, std::nullopt},
        {"Function", KEY_FN, 63, std::nullopt},
    };
    std::map<std::uint32_t, const Key*> byCode;
    for (const auto& key : keys) {
        EXPECT_TRUE(byCode.emplace(key.evdev, &key).second) << key.name << " listed twice";
        const auto mac = macKeyCode(key.evdev);
        ASSERT_TRUE(mac) << key.name;
        EXPECT_EQ(*mac, key.mac) << key.name;
        EXPECT_EQ(usbKeycode(*mac), key.usage) << key.name;
    }
    // No other key of the kernel's range takes a code.
    for (std::uint32_t code = 0; code <= KEY_MAX; ++code) {
        if (!byCode.count(code)) {
            EXPECT_FALSE(macKeyCode(code)) << "kernel key code " << code;
        }
    }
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
