#pragma once

#include "platform/bluetooth/BluetoothCentral.h"
#include "platform/bluetooth/WritePacer.h"
#include "platform/bluetooth/simulated/ReportLog.h"
#include "platform/time/Clock.h"
#include "platform/dispatch/Mutex.h"

#include <QStringList>

#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace vidmira::platform::simulated {

enum class SimulatedPairing {
    accept,            // the system pairs and the link is encrypted
    refuse,            // the pairing write fails with pairingError
    acceptUnencrypted, // a look-alike: it acknowledges the write over a plain link
};

// One simulated dongle. By default it advertises the service, offers the characteristic and
// pairs.
struct SimulatedDongleSpec {
    PeripheralId identifier;
    std::optional<QString> localName;
    std::optional<QString> systemName;
    QUuid service;        // the service it advertises and offers
    QUuid characteristic; // the characteristic that service holds
    bool offersService = true;        // false: it advertises the service but lists none
    bool offersCharacteristic = true; // false: the service has no such characteristic
    SimulatedPairing pairing = SimulatedPairing::accept;
    QString pairingError = QStringLiteral("Authentication failed.");
    std::optional<QString> connectError; // the link fails to open with this text
    bool connectHangs = false;           // the connection request stays pending
    std::optional<QString> serviceDiscoveryError;
    std::optional<QString> characteristicDiscoveryError;
    bool holdPairingResponse = false; // the user has yet to confirm: see answerPairing()
};

// A central with scripted dongles, for tests and the test bed. Time (a slow link's pace)
// follows the process clock. Script calls may come from any thread.
class SimulatedBluetoothCentral final : public BluetoothCentral,
                                        public std::enable_shared_from_this<SimulatedBluetoothCentral> {
public:
    explicit SimulatedBluetoothCentral(BluetoothState initialState = BluetoothState::poweredOn);
    ~SimulatedBluetoothCentral() override;

    // --- The script ---
    // The dongle advertises from now on; a running scan reports it at once.
    void addDongle(const SimulatedDongleSpec& spec);
    void setAdapterState(BluetoothState state);
    // The dongle drops its link (or a pending attempt fails) with the error given.
    void dropLink(const PeripheralId& peripheral, const BluetoothError& error = std::nullopt);
    // Writes without response then travel at this many per second, and at most capacity of
    // them wait on the link. 0 reports per second: every write arrives at once.
    void setLinkPace(double reportsPerSecond, std::size_t capacity);
    // The link as the system's stack offers it: it buffers every write it is given, without
    // bound and without saying when one has gone out, and sends them at this many per
    // second; the central paces its owner as the system's central does (WritePacer). 0: off.
    void setStackPace(double reportsPerSecond);
    // A link that the central cancels closes only this many seconds later, as a real
    // stack's does; until then it is disconnecting and takes no new connection. 0: at once.
    void setCloseDelay(double seconds);
    // Answers a pairing write that the dongle holds (holdPairingResponse).
    void answerPairing(const PeripheralId& peripheral);
    // Every input report a dongle receives is appended to the log as well.
    void setReportLog(std::shared_ptr<ReportLog> log);

    // --- What happened ---
    // One line per call that reached a dongle or the adapter, in order:
    // "scan", "stopScan", "connect <id>", "cancel <id>",
    // "write <id> <hex> <with|without>" (as the dongle receives it).
    QStringList journal() const;
    void clearJournal();
    // The input reports a dongle received, in order (the pairing trigger is not one).
    std::vector<QByteArray> receivedReports(const PeripheralId& peripheral) const;
    // Writes without response waiting on the link now, and the most that ever waited.
    std::size_t linkBacklog(const PeripheralId& peripheral) const;
    std::size_t largestLinkBacklog(const PeripheralId& peripheral) const;

    // --- BluetoothCentral ---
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

private:
    struct PendingWrite {
        QUuid characteristic;
        QByteArray value;
        WriteType type; // as it goes on the link
    };
    struct Dongle {
        SimulatedDongleSpec spec;
        PeripheralState state = PeripheralState::disconnected;
        LinkSecurity security;
        std::deque<PendingWrite> inFlight;
        std::size_t largestBacklog = 0;
        bool pairingHeld = false;
        mutable bool owesReady = false; // asked while full: a ready callback is due
        TimerId drainTimer = 0;
        TimerId closeTimer = 0;
        std::vector<QByteArray> received;
        mutable WritePacer pacer; // with the stack's pace
    };
    using Callback = std::function<void(BluetoothCentralDelegate&)>;

    void post(Callback callback);
    void endLink(Dongle& dongle, const BluetoothError& error);
    void receive(Dongle& dongle, const PendingWrite& write);
    void answerPairingLocked(Dongle& dongle, const QUuid& characteristic);
    void scheduleDrain(const PeripheralId& peripheral, Dongle& dongle);
    void drainOne(const PeripheralId& peripheral);
    void answerWrite(Dongle& dongle, const QUuid& characteristic, const BluetoothError& error);
    void handToStack(Dongle& dongle);
    bool pacedLocked() const { return reportsPerSecond_ > 0; }

    mutable threading::Mutex mutex_{"SimulatedBluetoothCentral.mutex"};
    BluetoothCentralDelegate* delegate_ = nullptr;
    Delivery deliver_;
    BluetoothState state_;
    std::optional<QUuid> scanningFor_;
    std::map<PeripheralId, Dongle> dongles_;
    double reportsPerSecond_ = 0;
    double closeDelay_ = 0;
    bool stackPaced_ = false;
    std::size_t capacity_ = 0;
    std::shared_ptr<ReportLog> reportLog_;
    QStringList journal_;
};

} // namespace vidmira::platform::simulated
