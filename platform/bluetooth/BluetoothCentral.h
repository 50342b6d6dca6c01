#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vidmira::platform {

// The adapter as the central sees it. A computer without an adapter is "unsupported":
// a state to show, not a failure.
enum class BluetoothState { unknown, resetting, unsupported, unauthorized, poweredOff, poweredOn };

enum class PeripheralState { disconnected, connecting, connected, disconnecting };

enum class WriteType { withResponse, withoutResponse };

// A peripheral's identity. Linux gives no per-computer identifier for a peripheral, so it is
// made from the Bluetooth address (see PeripheralIdentity.h); it stays the same for as long
// as the peripheral keeps its address.
using PeripheralId = QUuid;

// What the system says of a live link's security.
struct LinkSecurity {
    bool paired = false;
    bool encrypted = false;
    bool operator==(const LinkSecurity&) const = default;
};

// An error as the system describes it, ready for a log line.
using BluetoothError = std::optional<QString>;

// The callbacks of a central. Every one of them runs through the delivery function handed to
// BluetoothCentral::attach, which puts it on the owner's serial queue.
//
// The central keeps one rule about links: every attempt that never came up ends in exactly one
// didFailToConnect, and every link that came up ends in exactly one didDisconnect, whether the
// owner cancelled it, the peer dropped it or the adapter went away.
class BluetoothCentralDelegate {
public:
    virtual ~BluetoothCentralDelegate() = default;

    virtual void centralDidUpdateState(BluetoothState state) = 0;
    // localName: the advertised local name, when the advertisement carries one; systemName:
    // the name the system keeps for the peripheral, when it has one.
    virtual void centralDidDiscover(const PeripheralId& peripheral, const std::optional<QString>& localName,
                                    const std::optional<QString>& systemName) = 0;
    virtual void centralDidConnect(const PeripheralId& peripheral) = 0;
    virtual void centralDidFailToConnect(const PeripheralId& peripheral, const BluetoothError& error) = 0;
    virtual void centralDidDisconnect(const PeripheralId& peripheral, const BluetoothError& error) = 0;
    virtual void peripheralDidDiscoverServices(const PeripheralId& peripheral, const std::vector<QUuid>& services,
                                               const BluetoothError& error) = 0;
    virtual void peripheralDidDiscoverCharacteristics(const PeripheralId& peripheral, const QUuid& service,
                                                      const std::vector<QUuid>& characteristics,
                                                      const BluetoothError& error) = 0;
    // Only for writes with response.
    virtual void peripheralDidWriteValue(const PeripheralId& peripheral, const QUuid& characteristic,
                                         const BluetoothError& error) = 0;
    // The link takes writes without response again after canSendWriteWithoutResponse said no.
    virtual void peripheralIsReadyToSendWriteWithoutResponse(const PeripheralId& peripheral) = 0;
};

// A Bluetooth LE central, reduced to what a client of one GATT service needs. Every call is
// made from the owner's serial queue (the one the delivery function feeds).
class BluetoothCentral {
public:
    using Delivery = std::function<void(std::function<void()>)>;

    virtual ~BluetoothCentral() = default;

    // Starts the central. Callbacks reach delegate through deliver; the first one reports the
    // adapter's state. Until detach() nothing else may be called.
    virtual void attach(BluetoothCentralDelegate* delegate, Delivery deliver) = 0;
    // No callback is delivered after this returns.
    virtual void detach() = 0;

    virtual BluetoothState state() const = 0;

    // Scans for peripherals that advertise service; each is reported once per scan.
    virtual void scanForPeripherals(const QUuid& service) = 0;
    virtual void stopScan() = 0;

    // Connection requests stay pending until the link comes up, fails or is cancelled. The
    // owner asks only for a peripheral whose last attempt or link has ended, its one failure
    // or disconnection callback delivered: a link that is still closing takes no new request.
    virtual void connect(const PeripheralId& peripheral) = 0;
    virtual void cancelConnection(const PeripheralId& peripheral) = 0;
    virtual PeripheralState peripheralState(const PeripheralId& peripheral) const = 0;

    virtual void discoverServices(const PeripheralId& peripheral, const QUuid& service) = 0;
    virtual void discoverCharacteristics(const PeripheralId& peripheral, const QUuid& service,
                                         const QUuid& characteristic) = 0;
    virtual void writeValue(const PeripheralId& peripheral, const QUuid& characteristic, const QByteArray& value,
                            WriteType type) = 0;
    // False while the link's queue for writes without response is full; a
    // peripheralIsReadyToSendWriteWithoutResponse callback follows once it has room.
    virtual bool canSendWriteWithoutResponse(const PeripheralId& peripheral) const = 0;

    virtual LinkSecurity linkSecurity(const PeripheralId& peripheral) const = 0;
};

using BluetoothCentralPtr = std::shared_ptr<BluetoothCentral>;

// The machine's own central (BlueZ through QtBluetooth).
BluetoothCentralPtr makeSystemBluetoothCentral();

} // namespace vidmira::platform
