#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace vidmira::mirakey {

// Every write to the dongle is one 15-byte record: type, modifiers, buttons, then X, Y and
// wheel as big-endian 16-bit values, then six keyboard usages.
using MirakeyInputReport = QByteArray;

inline constexpr int reportSize = 15;

enum ReportType : std::uint8_t { keyboardReport = 1, mouseReport = 2, consumerReport = 4 };

// Six keys at most travel; a seventh and later are dropped, missing ones are zeros.
MirakeyInputReport inputReport(std::uint8_t type, std::uint8_t modifiers, std::uint8_t buttons, std::int16_t mouseX,
                               std::int16_t mouseY, std::int16_t wheel, const std::vector<std::uint8_t>& keycodes);

// The three reports that release everything: their type and fourteen zero bytes.
MirakeyInputReport keyboardReleaseReport();
MirakeyInputReport mouseReleaseReport();
MirakeyInputReport consumerReleaseReport();

// Fifteen zero bytes: the write that makes the dongle pair. It is none of the three kinds.
MirakeyInputReport pairingTrigger();

// Narrows to 16 bits by clamping, never by wrapping.
std::int16_t clampToInt16(long long value);

} // namespace vidmira::mirakey
