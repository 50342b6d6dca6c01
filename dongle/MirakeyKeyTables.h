#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace vidmira::mirakey {

// The modifier flags of a key event, in the bit positions the key tables are keyed by
// (Shift bit 17, Control 18, Option 19, Command 20; Caps Lock is bit 16, Function bit 23).
namespace modifierflag {
inline constexpr std::uint64_t capsLock = 1ull << 16;
inline constexpr std::uint64_t shift = 1ull << 17;
inline constexpr std::uint64_t control = 1ull << 18;
inline constexpr std::uint64_t option = 1ull << 19;
inline constexpr std::uint64_t command = 1ull << 20;
inline constexpr std::uint64_t numericPad = 1ull << 21;
inline constexpr std::uint64_t help = 1ull << 22;
inline constexpr std::uint64_t function = 1ull << 23;
} // namespace modifierflag

// The modifier bits of a keyboard report. Only the left-hand bits are ever set.
namespace hidmodifier {
inline constexpr std::uint8_t control = 0x01;
inline constexpr std::uint8_t shift = 0x02;
inline constexpr std::uint8_t alt = 0x04;
inline constexpr std::uint8_t gui = 0x08;
} // namespace hidmodifier

// The keyboard usage (page 0x07) of the key with this virtual key code; none for modifier
// keys, Caps Lock, Function, F17 to F20, Help, the volume keys, the ISO and JIS keys and the
// unassigned codes, and for every code above 126.
std::optional<std::uint8_t> usbKeycode(std::uint16_t macKeyCode);

// Control, Shift, Option and Command of the flags as the report's modifier byte; every
// other flag is ignored.
std::uint8_t usbModifiers(std::uint64_t modifierFlags);

// The consumer usage (page 0x0C) of a media-key type 0 to 20; none for the others.
std::optional<int> consumerUsage(int mediaKeyType);

// The (modifier, keycode) that types this byte on a US layout: tab, line feed and 32 to 126.
std::optional<std::pair<std::uint8_t, std::uint8_t>> usbKeypress(std::uint8_t ascii);

} // namespace vidmira::mirakey
