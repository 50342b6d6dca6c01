#include "dongle/MirakeyKeyTables.h"

#include <array>

namespace vidmira::mirakey {
namespace {

// Indexed by virtual key code; 0 means the key has no usage (no key has usage 0).
// Return and Keypad Enter both give Enter, Keypad "=" gives Keypad Enter, Keypad Clear gives
// Num Lock and F13 to F16 give the keys found at their places on a PC keyboard.
constexpr std::array<std::uint8_t, 127> keyUsages = {
    0x04, 0x16, 0x07, 0x09, 0x0B, 0x0A, 0x1D, 0x1B, 0x06, 0x19, //   0 A S D F H G Z X C V
    0x00, 0x05, 0x14, 0x1A, 0x08, 0x15, 0x1C, 0x17, 0x1E, 0x1F, //  10 ISO B Q W E R Y T 1 2
    0x20, 0x21, 0x23, 0x22, 0x2E, 0x26, 0x24, 0x2D, 0x25, 0x27, //  20 3 4 6 5 = 9 7 - 8 0
    0x30, 0x12, 0x18, 0x2F, 0x0C, 0x13, 0x28, 0x0F, 0x0D, 0x34, //  30 ] O U [ I P Return L J '
    0x0E, 0x33, 0x31, 0x36, 0x38, 0x11, 0x10, 0x37, 0x2B, 0x2C, //  40 K ; \ , / N M . Tab Space
    0x35, 0x2A, 0x00, 0x29, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //  50 ` Delete - Esc RCmd Cmd Shift Caps Opt Ctrl
    0x00, 0x00, 0x00, 0x00, 0x00, 0x63, 0x00, 0x55, 0x00, 0x57, //  60 RShift ROpt RCtrl Fn F17 KP. - KP* - KP+
    0x00, 0x53, 0x00, 0x00, 0x00, 0x54, 0x28, 0x00, 0x56, 0x00, //  70 - Clear VolUp VolDown Mute KP/ KPEnter - KP- F18
    0x00, 0x58, 0x62, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, //  80 F19 KP= KP0 KP1 KP2 KP3 KP4 KP5 KP6 KP7
    0x00, 0x60, 0x61, 0x00, 0x00, 0x00, 0x3E, 0x3F, 0x40, 0x3C, //  90 F20 KP8 KP9 Yen _ KP, F5 F6 F7 F3
    0x41, 0x42, 0x00, 0x44, 0x00, 0x46, 0x49, 0x47, 0x00, 0x43, // 100 F8 F9 Eisu F11 Kana F13 F16 F14 - F10
    0x00, 0x45, 0x00, 0x48, 0x00, 0x4A, 0x4B, 0x4C, 0x3D, 0x4D, // 110 Menu F12 - F15 Help Home PgUp FwdDel F4 End
    0x3B, 0x4E, 0x3A, 0x50, 0x4F, 0x51, 0x52,                   // 120 F2 PgDown F1 Left Right Down Up
};

constexpr std::array<int, 21> mediaUsages = {
    0xE9, 0xEA, 0x6F, 0x70, 0, 0, 0, 0xE2, 0, 0, 0, 0, 0, 0, 0, 0, 0xCD, 0xB5, 0xB6, 0xB3, 0xB4,
};

constexpr std::uint8_t none = 0;
constexpr std::uint8_t shifted = hidmodifier::shift;

} // namespace

std::optional<std::uint8_t> usbKeycode(std::uint16_t macKeyCode)
{
    if (macKeyCode >= keyUsages.size() || keyUsages[macKeyCode] == 0)
        return std::nullopt;
    return keyUsages[macKeyCode];
}

std::uint8_t usbModifiers(std::uint64_t modifierFlags)
{
    std::uint8_t result = 0;
    if (modifierFlags & modifierflag::control)
        result |= hidmodifier::control;
    if (modifierFlags & modifierflag::shift)
        result |= hidmodifier::shift;
    if (modifierFlags & modifierflag::option)
        result |= hidmodifier::alt;
    if (modifierFlags & modifierflag::command)
        result |= hidmodifier::gui;
    return result;
}

std::optional<int> consumerUsage(int mediaKeyType)
{
    if (mediaKeyType < 0 || mediaKeyType >= static_cast<int>(mediaUsages.size()) || mediaUsages[mediaKeyType] == 0)
        return std::nullopt;
    return mediaUsages[mediaKeyType];
}

std::optional<std::pair<std::uint8_t, std::uint8_t>> usbKeypress(std::uint8_t ascii)
{
    using Press = std::pair<std::uint8_t, std::uint8_t>;
    if (ascii >= 'a' && ascii <= 'z')
        return Press{none, static_cast<std::uint8_t>(0x04 + (ascii - 'a'))};
    if (ascii >= 'A' && ascii <= 'Z')
        return Press{shifted, static_cast<std::uint8_t>(0x04 + (ascii - 'A'))};
    if (ascii >= '1' && ascii <= '9')
        return Press{none, static_cast<std::uint8_t>(0x1E + (ascii - '1'))};
    switch (ascii) {
    case '\t': return Press{none, 0x2B};
    case '\n': return Press{none, 0x28};
    case ' ': return Press{none, 0x2C};
    case '0': return Press{none, 0x27};
    case '-': return Press{none, 0x2D};
    case '=': return Press{none, 0x2E};
    case '[': return Press{none, 0x2F};
    case ']': return Press{none, 0x30};
    case '\\': return Press{none, 0x31};
    case ';': return Press{none, 0x33};
    case '\'': return Press{none, 0x34};
    case '`': return Press{none, 0x35};
    case ',': return Press{none, 0x36};
    case '.': return Press{none, 0x37};
    case '/': return Press{none, 0x38};
    case '!': return Press{shifted, 0x1E};
    case '@': return Press{shifted, 0x1F};
    case '#': return Press{shifted, 0x20};
    case '$': return Press{shifted, 0x21};
    case '%': return Press{shifted, 0x22};
    case '^': return Press{shifted, 0x23};
    case '&': return Press{shifted, 0x24};
    case '*': return Press{shifted, 0x25};
    case '(': return Press{shifted, 0x26};
    case ')': return Press{shifted, 0x27};
    case '_': return Press{shifted, 0x2D};
    case '+': return Press{shifted, 0x2E};
    case '{': return Press{shifted, 0x2F};
    case '}': return Press{shifted, 0x30};
    case '|': return Press{shifted, 0x31};
    case ':': return Press{shifted, 0x33};
    case '"': return Press{shifted, 0x34};
    case '~': return Press{shifted, 0x35};
    case '<': return Press{shifted, 0x36};
    case '>': return Press{shifted, 0x37};
    case '?': return Press{shifted, 0x38};
    default: return std::nullopt;
    }
}

} // namespace vidmira::mirakey
