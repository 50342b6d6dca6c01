#include "dongle/ModifierTracker.h"

#include "dongle/MirakeyKeyTables.h"

namespace vidmira::mirakey {
namespace {

constexpr std::uint16_t firstModifierKey = 54; // Right Command
constexpr std::uint16_t lastModifierKey = 62;  // Right Control
constexpr std::uint16_t capsLockKey = 57;      // a lock, not a held modifier

std::uint64_t flagOf(std::uint16_t macKeyCode)
{
    switch (macKeyCode) {
    case 54: // Right Command
    case 55: // Command
        return modifierflag::command;
    case 56: // Shift
    case 60: // Right Shift
        return modifierflag::shift;
    case 58: // Option
    case 61: // Right Option
        return modifierflag::option;
    case 59: // Control
    case 62: // Right Control
        return modifierflag::control;
    default:
        return 0;
    }
}

} // namespace

bool ModifierTracker::isModifierKey(std::uint16_t macKeyCode)
{
    return macKeyCode >= firstModifierKey && macKeyCode <= lastModifierKey && macKeyCode != capsLockKey;
}

bool ModifierTracker::keyDown(std::uint16_t macKeyCode)
{
    if (!isModifierKey(macKeyCode))
        return false;
    held_ |= static_cast<std::uint16_t>(1u << (macKeyCode - firstModifierKey));
    return true;
}

bool ModifierTracker::keyUp(std::uint16_t macKeyCode)
{
    if (!isModifierKey(macKeyCode))
        return false;
    held_ &= static_cast<std::uint16_t>(~(1u << (macKeyCode - firstModifierKey)));
    return true;
}

std::uint64_t ModifierTracker::flags() const
{
    std::uint64_t result = 0;
    for (std::uint16_t key = firstModifierKey; key <= lastModifierKey; ++key) {
        if (held_ & (1u << (key - firstModifierKey)))
            result |= flagOf(key);
    }
    return result;
}

std::uint8_t ModifierTracker::modifierByte() const
{
    return usbModifiers(flags());
}

} // namespace vidmira::mirakey
