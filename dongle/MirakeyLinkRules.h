#pragma once

#include "platform/bluetooth/BluetoothCentral.h"

#include <QString>

namespace vidmira::mirakey {

// What the adapter's state asks of the connection.
enum class AvailabilityAction {
    startScanning,   // powered on
    clearConnection, // gone for now: end everything, log why
    notReady,        // passing states: the dongle is not ready, the choice stays
};

struct Availability {
    AvailabilityAction action;
    QString message; // the log line of clearConnection
};

Availability availabilityFor(platform::BluetoothState state);

// The pairing write's result decides the attempt. Its success is not enough: a device that
// acknowledges the write over a plain link may be a look-alike, and must not receive keys.
struct PairingOutcome {
    bool ready = false;
    QString failure; // the log line when not ready
    bool operator==(const PairingOutcome&) const = default;
};

PairingOutcome pairingOutcome(const platform::BluetoothError& writeError, const platform::LinkSecurity& security);

} // namespace vidmira::mirakey
