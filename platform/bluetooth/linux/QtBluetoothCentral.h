#pragma once

#include "platform/bluetooth/BluetoothCentral.h"

#include <memory>

class QThread;

namespace vidmira::platform {

// The central on BlueZ through QtBluetooth. QtBluetooth's objects live on a thread of their
// own with an event loop; calls from the owner's queue are handed over to it, and its signals
// come back through the delivery function.
class QtBluetoothCentral final : public BluetoothCentral {
public:
    QtBluetoothCentral();
    ~QtBluetoothCentral() override;

    void attach(BluetoothCentralDelegate* delegate, Delivery deliver) override;
    void detach() override;
    BluetoothState state() const override;
    void scanForPeripherals(const QUuid& service) override;
    void stopScan() override;
    void connect(const PeripheralId& peripheral) override;
    void cancelConnection(const PeripheralId& peripheral) override;
    PeripheralState peripheralState(const PeripheralId& peripheral) const override;
    void discoverServices(const PeripheralId& peripheral, const QUuid& service) override;
    void discoverCharacteristics(const PeripheralId& peripheral, const QUuid& service,
                                 const QUuid& characteristic) override;
    void writeValue(const PeripheralId& peripheral, const QUuid& characteristic, const QByteArray& value,
                    WriteType type) override;
    bool canSendWriteWithoutResponse(const PeripheralId& peripheral) const override;
    LinkSecurity linkSecurity(const PeripheralId& peripheral) const override;

    class Worker;
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<QThread> thread_;
    Worker* worker_ = nullptr;
};

} // namespace vidmira::platform
