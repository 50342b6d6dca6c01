#pragma once

#include <cstdint>
#include <optional>

namespace vidmira::mirakey {

// X11 delivers the physical key as its X key code, the Linux evdev code plus 8.
inline constexpr std::uint32_t xKeyCodeOffset = 8;

// The virtual key code of the physical key with this evdev code, so that the key table is
// used unchanged. PC keys without a key of their own there take the code of the key that
// sends the same usage: Insert is F16, Print Screen F13, Scroll Lock F14, Pause F15 and
// Num Lock the keypad's Clear. None for codes without a counterpart.
std::optional<std::uint16_t> macKeyCode(std::uint32_t evdevCode);

// The media-key type of a key that Linux delivers as a key event (volume, mute, brightness,
// play, next, previous, fast forward, rewind, eject, power); none for every other key.
std::optional<int> mediaKeyType(std::uint32_t evdevCode);

} // namespace vidmira::mirakey
