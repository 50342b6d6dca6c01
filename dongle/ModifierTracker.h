#pragma once

#include <cstdint>

namespace vidmira::mirakey {

// The modifier keys held down, left and right apart, as the key layer itself saw them go
// down and up. The modifier byte is taken from here, after the event at hand, and never from
// the state an event reports: X11 reports the state from before a modifier key's own event,
// which would leave that modifier pressed on the target.
class ModifierTracker {
public:
    // Notes a key going down or up; keys that are no modifiers are ignored. Returns whether
    // the key was a modifier.
    bool keyDown(std::uint16_t macKeyCode);
    bool keyUp(std::uint16_t macKeyCode);

    static bool isModifierKey(std::uint16_t macKeyCode);

    // The held modifiers as event flags (see MirakeyKeyTables.h).
    std::uint64_t flags() const;
    // The held modifiers as the report's modifier byte.
    std::uint8_t modifierByte() const;

    void releaseAll() { held_ = 0; }

private:
    std::uint16_t held_ = 0; // one bit per modifier key code from 54 to 62
};

} // namespace vidmira::mirakey
