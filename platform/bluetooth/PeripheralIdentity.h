#pragma once

#include "platform/bluetooth/BluetoothCentral.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace vidmira::platform {

// A peripheral's identifier: "00000000-0000-0000-0000-" followed by the twelve upper-case
// hexadecimal digits of its 48-bit Bluetooth address. Friendly names stay keyed by it, so it
// must not change between runs.
PeripheralId peripheralIdForAddress(std::uint64_t address);

// The address back from an identifier; none for an identifier not made that way.
std::optional<std::uint64_t> addressForPeripheralId(const PeripheralId& peripheral);

// The standard upper-case text of an identifier, with hyphens and without braces.
QString peripheralIdText(const PeripheralId& peripheral);

} // namespace vidmira::platform
