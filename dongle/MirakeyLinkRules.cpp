#include "dongle/MirakeyLinkRules.h"

namespace vidmira::mirakey {

using platform::BluetoothState;

Availability availabilityFor(BluetoothState state)
{
    switch (state) {
    case BluetoothState::poweredOn:
        return {AvailabilityAction::startScanning, {}};
    case BluetoothState::poweredOff:
        return {AvailabilityAction::clearConnection, QStringLiteral("Mirakey BLE unavailable: Bluetooth is powered off.")};
    case BluetoothState::unauthorized:
        return {AvailabilityAction::clearConnection,
                QStringLiteral("Mirakey BLE unavailable: Bluetooth permission denied.")};
    case BluetoothState::unsupported:
        return {AvailabilityAction::clearConnection,
                QStringLiteral("Mirakey BLE unavailable: this computer does not support Bluetooth LE.")};
    case BluetoothState::unknown:
    case BluetoothState::resetting:
        break;
    }
    return {AvailabilityAction::notReady, {}};
}

PairingOutcome pairingOutcome(const platform::BluetoothError& writeError, const platform::LinkSecurity& security)
{
    if (writeError)
        return {false, QStringLiteral("Mirakey BLE secure pairing failed: ") + *writeError};
    if (!security.paired || !security.encrypted)
        return {false, QStringLiteral("Mirakey BLE secure pairing failed: link is not encrypted.")};
    return {true, {}};
}

} // namespace vidmira::mirakey
