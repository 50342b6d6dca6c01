#include "platform/bluetooth/simulated/SimulatedBluetoothCentral.h"

#include "platform/bluetooth/PeripheralIdentity.h"

namespace vidmira::platform::simulated {
namespace {

// The write that asks a dongle to pair: fifteen zero bytes with response.
bool isPairingTrigger(const QByteArray& value, WriteType type)
{
    return type == WriteType::withResponse && value == QByteArray(15, '\0');
}

QString journalLine(const char* what, const PeripheralId& peripheral)
{
    return QString::fromLatin1(what) + u' ' + peripheralIdText(peripheral);
}

} // namespace

SimulatedBluetoothCentral::SimulatedBluetoothCentral(BluetoothState initialState)
    : state_(initialState)
{
}

SimulatedBluetoothCentral::~SimulatedBluetoothCentral()
{
    for (auto& [id, dongle] : dongles_) {
        if (dongle.drainTimer)
            processClock().cancel(dongle.drainTimer);
        if (dongle.closeTimer)
            processClock().cancel(dongle.closeTimer);
    }
}

void SimulatedBluetoothCentral::post(Callback callback)
{
    if (!deliver_)
        return;
    std::weak_ptr<SimulatedBluetoothCentral> weakSelf = weak_from_this();
    deliver_([weakSelf, callback = std::move(callback)] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        BluetoothCentralDelegate* delegate;
        {
            std::lock_guard lock(self->mutex_);
            delegate = self->delegate_;
        }
        if (delegate)
            callback(*delegate);
    });
}

void SimulatedBluetoothCentral::attach(BluetoothCentralDelegate* delegate, Delivery deliver)
{
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
    deliver_ = std::move(deliver);
    const BluetoothState state = state_;
    post([state](BluetoothCentralDelegate& d) { d.centralDidUpdateState(state); });
}

void SimulatedBluetoothCentral::detach()
{
    std::lock_guard lock(mutex_);
    delegate_ = nullptr;
}

BluetoothState SimulatedBluetoothCentral::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

void SimulatedBluetoothCentral::addDongle(const SimulatedDongleSpec& spec)
{
    std::lock_guard lock(mutex_);
    auto& dongle = dongles_[spec.identifier];
    dongle.spec = spec;
    if (scanningFor_ && *scanningFor_ == spec.service && state_ == BluetoothState::poweredOn) {
        post([spec](BluetoothCentralDelegate& d) {
            d.centralDidDiscover(spec.identifier, spec.localName, spec.systemName);
        });
    }
}

void SimulatedBluetoothCentral::setAdapterState(BluetoothState state)
{
    std::lock_guard lock(mutex_);
    if (state == state_)
        return;
    state_ = state;
    post([state](BluetoothCentralDelegate& d) { d.centralDidUpdateState(state); });
    const bool linksSurvive = state == BluetoothState::poweredOn || state == BluetoothState::resetting
                              || state == BluetoothState::unknown;
    if (linksSurvive)
        return;
    scanningFor_.reset();
    for (auto& [id, dongle] : dongles_)
        endLink(dongle, QStringLiteral("Bluetooth is off."));
}

void SimulatedBluetoothCentral::dropLink(const PeripheralId& peripheral, const BluetoothError& error)
{
    std::lock_guard lock(mutex_);
    auto it = dongles_.find(peripheral);
    if (it != dongles_.end())
        endLink(it->second, error);
}

void SimulatedBluetoothCentral::setLinkPace(double reportsPerSecond, std::size_t capacity)
{
    std::lock_guard lock(mutex_);
    reportsPerSecond_ = reportsPerSecond;
    capacity_ = capacity;
    stackPaced_ = false;
}

void SimulatedBluetoothCentral::setStackPace(double reportsPerSecond)
{
    std::lock_guard lock(mutex_);
    reportsPerSecond_ = reportsPerSecond;
    capacity_ = 0;
    stackPaced_ = reportsPerSecond > 0;
}

void SimulatedBluetoothCentral::setCloseDelay(double seconds)
{
    std::lock_guard lock(mutex_);
    closeDelay_ = seconds;
}

void SimulatedBluetoothCentral::setReportLog(std::shared_ptr<ReportLog> log)
{
    std::lock_guard lock(mutex_);
    reportLog_ = std::move(log);
}

QStringList SimulatedBluetoothCentral::journal() const
{
    std::lock_guard lock(mutex_);
    return journal_;
}

void SimulatedBluetoothCentral::clearJournal()
{
    std::lock_guard lock(mutex_);
    journal_.clear();
}

std::vector<QByteArray> SimulatedBluetoothCentral::receivedReports(const PeripheralId& peripheral) const
{
    std::lock_guard lock(mutex_);
    auto it = dongles_.find(peripheral);
    return it == dongles_.end() ? std::vector<QByteArray>{} : it->second.received;
}

std::size_t SimulatedBluetoothCentral::linkBacklog(const PeripheralId& peripheral) const
{
    std::lock_guard lock(mutex_);
    auto it = dongles_.find(peripheral);
    return it == dongles_.end() ? 0 : it->second.inFlight.size();
}

std::size_t SimulatedBluetoothCentral::largestLinkBacklog(const PeripheralId& peripheral) const
{
    std::lock_guard lock(mutex_);
    auto it = dongles_.find(peripheral);
    return it == dongles_.end() ? 0 : it->second.largestBacklog;
}

void SimulatedBluetoothCentral::scanForPeripherals(const QUuid& service)
{
    std::lock_guard lock(mutex_);
    journal_.append(QStringLiteral("scan"));
    if (state_ != BluetoothState::poweredOn)
        return;
    scanningFor_ = service;
    for (const auto& [id, dongle] : dongles_) {
        if (dongle.spec.service != service)
            continue;
        const auto spec = dongle.spec;
        post([spec](BluetoothCentralDelegate& d) {
            d.centralDidDiscover(spec.identifier, spec.localName, spec.systemName);
        });
    }
}

void SimulatedBluetoothCentral::stopScan()
{
    std::lock_guard lock(mutex_);
    journal_.append(QStringLiteral("stopScan"));
    scanningFor_.reset();
}

void SimulatedBluetoothCentral::connect(const PeripheralId& peripheral)
{
    std::lock_guard lock(mutex_);
    journal_.append(journalLine("connect", peripheral));
    auto it = dongles_.find(peripheral);
    if (it == dongles_.end() || state_ != BluetoothState::poweredOn) {
        post([peripheral](BluetoothCentralDelegate& d) {
            d.centralDidFailToConnect(peripheral, QStringLiteral("Peripheral not available."));
        });
        return;
    }
    auto& dongle = it->second;
    if (dongle.state != PeripheralState::disconnected)
        return;
    dongle.state = PeripheralState::connecting;
    if (dongle.spec.connectHangs)
        return;
    if (dongle.spec.connectError) {
        dongle.state = PeripheralState::disconnected;
        const QString error = *dongle.spec.connectError;
        post([peripheral, error](BluetoothCentralDelegate& d) { d.centralDidFailToConnect(peripheral, error); });
        return;
    }
    dongle.state = PeripheralState::connected;
    dongle.security = {};
    post([peripheral](BluetoothCentralDelegate& d) { d.centralDidConnect(peripheral); });
}

void SimulatedBluetoothCentral::cancelConnection(const PeripheralId& peripheral)
{
    std::lock_guard lock(mutex_);
    journal_.append(journalLine("cancel", peripheral));
    auto it = dongles_.find(peripheral);
    if (it == dongles_.end())
        return;
    Dongle& dongle = it->second;
    if (closeDelay_ <= 0 || dongle.state != PeripheralState::connected) {
        // A pending attempt is given up at once.
        if (dongle.state != PeripheralState::disconnecting)
            endLink(dongle, std::nullopt);
        return;
    }
    dongle.state = PeripheralState::disconnecting;
    std::weak_ptr<SimulatedBluetoothCentral> weakSelf = weak_from_this();
    dongle.closeTimer = processClock().schedule(closeDelay_, [weakSelf, peripheral] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        std::lock_guard selfLock(self->mutex_);
        auto closing = self->dongles_.find(peripheral);
        if (closing == self->dongles_.end())
            return;
        closing->second.closeTimer = 0;
        if (closing->second.state == PeripheralState::disconnecting)
            self->endLink(closing->second, std::nullopt);
    });
}

// A link that came up ends in one disconnect callback, an attempt that never did in one
// failure callback; a peripheral without either gets nothing.
void SimulatedBluetoothCentral::endLink(Dongle& dongle, const BluetoothError& error)
{
    const PeripheralId id = dongle.spec.identifier;
    const PeripheralState was = dongle.state;
    dongle.state = PeripheralState::disconnected;
    dongle.security = {};
    dongle.inFlight.clear();
    dongle.pacer.reset();
    dongle.owesReady = false;
    dongle.pairingHeld = false;
    if (dongle.drainTimer) {
        processClock().cancel(dongle.drainTimer);
        dongle.drainTimer = 0;
    }
    if (dongle.closeTimer) {
        processClock().cancel(dongle.closeTimer);
        dongle.closeTimer = 0;
    }
    if (was == PeripheralState::connected || was == PeripheralState::disconnecting) {
        post([id, error](BluetoothCentralDelegate& d) { d.centralDidDisconnect(id, error); });
    } else if (was == PeripheralState::connecting) {
        const BluetoothError failure = error ? error : BluetoothError(QStringLiteral("Connection cancelled."));
        post([id, failure](BluetoothCentralDelegate& d) { d.centralDidFailToConnect(id, failure); });
    }
}

PeripheralState SimulatedBluetoothCentral::peripheralState(const PeripheralId& peripheral) const
{
    std::lock_guard lock(mutex_);
    auto it = dongles_.find(peripheral);
    return it == dongles_.end() ? PeripheralState::disconnected : it->second.state;
}

void SimulatedBluetoothCentral::discoverServices(const PeripheralId& peripheral, const QUuid& service)
{
    std::lock_guard lock(mutex_);
    auto it = dongles_.find(peripheral);
    if (it == dongles_.end() || it->second.state != PeripheralState::connected)
        return;
    const auto& spec = it->second.spec;
    if (spec.serviceDiscoveryError) {
        const QString error = *spec.serviceDiscoveryError;
        post([peripheral, error](BluetoothCentralDelegate& d) {
            d.peripheralDidDiscoverServices(peripheral, {}, error);
        });
        return;
    }
    std::vector<QUuid> found;
    if (spec.offersService && spec.service == service)
        found.push_back(service);
    post([peripheral, found](BluetoothCentralDelegate& d) { d.peripheralDidDiscoverServices(peripheral, found, {}); });
}

void SimulatedBluetoothCentral::discoverCharacteristics(const PeripheralId& peripheral, const QUuid& service,
                                                        const QUuid& characteristic)
{
    std::lock_guard lock(mutex_);
    auto it = dongles_.find(peripheral);
    if (it == dongles_.end() || it->second.state != PeripheralState::connected)
        return;
    const auto& spec = it->second.spec;
    const BluetoothError error = spec.characteristicDiscoveryError;
    std::vector<QUuid> found;
    if (!error && spec.offersCharacteristic && spec.characteristic == characteristic)
        found.push_back(characteristic);
    post([peripheral, service, found, error](BluetoothCentralDelegate& d) {
        d.peripheralDidDiscoverCharacteristics(peripheral, service, found, error);
    });
}

void SimulatedBluetoothCentral::writeValue(const PeripheralId& peripheral, const QUuid& characteristic,
                                           const QByteArray& value, WriteType type)
{
    std::lock_guard lock(mutex_);
    auto it = dongles_.find(peripheral);
    if (it == dongles_.end() || it->second.state != PeripheralState::connected
        || characteristic != it->second.spec.characteristic)
        return;
    auto& dongle = it->second;
    if (stackPaced_) {
        dongle.pacer.submit(value, type);
        handToStack(dongle);
        return;
    }
    const PendingWrite write{characteristic, value, type};
    // A link carries writes in order: a write with response waits behind the paced ones.
    if (!pacedLocked() || (dongle.inFlight.empty() && type == WriteType::withResponse)) {
        receive(dongle, write);
        return;
    }
    dongle.inFlight.push_back(write);
    dongle.largestBacklog = std::max(dongle.largestBacklog, dongle.inFlight.size());
    scheduleDrain(peripheral, dongle);
}

bool SimulatedBluetoothCentral::canSendWriteWithoutResponse(const PeripheralId& peripheral) const
{
    std::lock_guard lock(mutex_);
    auto it = dongles_.find(peripheral);
    if (it == dongles_.end() || it->second.state != PeripheralState::connected)
        return false;
    if (stackPaced_)
        return it->second.pacer.hasRoom();
    if (!pacedLocked() || it->second.inFlight.size() < capacity_)
        return true;
    it->second.owesReady = true;
    return false;
}

LinkSecurity SimulatedBluetoothCentral::linkSecurity(const PeripheralId& peripheral) const
{
    std::lock_guard lock(mutex_);
    auto it = dongles_.find(peripheral);
    return it == dongles_.end() ? LinkSecurity{} : it->second.security;
}

void SimulatedBluetoothCentral::receive(Dongle& dongle, const PendingWrite& write)
{
    const PeripheralId id = dongle.spec.identifier;
    journal_.append(journalLine("write", id) + u' ' + QString::fromLatin1(write.value.toHex()) + u' '
                    + (write.type == WriteType::withResponse ? QStringLiteral("with") : QStringLiteral("without")));
    const QUuid characteristic = write.characteristic;
    if (isPairingTrigger(write.value, write.type) && !dongle.security.paired && !dongle.security.encrypted) {
        if (dongle.spec.holdPairingResponse) {
            dongle.pairingHeld = true;
            return;
        }
        answerPairingLocked(dongle, characteristic);
        return;
    }
    if (write.value.size() == 15) {
        dongle.received.push_back(write.value);
        if (reportLog_)
            reportLog_->append(write.value);
    }
    if (write.type == WriteType::withResponse)
        answerWrite(dongle, characteristic, {});
}

// The peer's answer to a write with response. With the stack's pace it goes to the owner only
// when the owner asked for it; it also tells the central that the writes before it arrived.
void SimulatedBluetoothCentral::answerWrite(Dongle& dongle, const QUuid& characteristic, const BluetoothError& error)
{
    const PeripheralId id = dongle.spec.identifier;
    bool toOwner = true;
    if (stackPaced_) {
        const auto answer = dongle.pacer.answered();
        toOwner = answer && answer->ownersResponse;
        if (answer && answer->roomAgain)
            post([id](BluetoothCentralDelegate& d) { d.peripheralIsReadyToSendWriteWithoutResponse(id); });
        handToStack(dongle);
    }
    if (toOwner)
        post([id, characteristic, error](BluetoothCentralDelegate& d) {
            d.peripheralDidWriteValue(id, characteristic, error);
        });
}

void SimulatedBluetoothCentral::handToStack(Dongle& dongle)
{
    for (const auto& write : dongle.pacer.take()) {
        dongle.inFlight.push_back({dongle.spec.characteristic, write.value,
                                   write.withResponse ? WriteType::withResponse : WriteType::withoutResponse});
        dongle.largestBacklog = std::max(dongle.largestBacklog, dongle.inFlight.size());
    }
    scheduleDrain(dongle.spec.identifier, dongle);
}

void SimulatedBluetoothCentral::answerPairing(const PeripheralId& peripheral)
{
    std::lock_guard lock(mutex_);
    auto it = dongles_.find(peripheral);
    if (it == dongles_.end() || !it->second.pairingHeld || it->second.state != PeripheralState::connected)
        return;
    it->second.pairingHeld = false;
    answerPairingLocked(it->second, it->second.spec.characteristic);
}

void SimulatedBluetoothCentral::answerPairingLocked(Dongle& dongle, const QUuid& characteristic)
{
    switch (dongle.spec.pairing) {
    case SimulatedPairing::accept:
        dongle.security = {true, true};
        break;
    case SimulatedPairing::acceptUnencrypted:
        break;
    case SimulatedPairing::refuse:
        answerWrite(dongle, characteristic, dongle.spec.pairingError);
        return;
    }
    answerWrite(dongle, characteristic, {});
}

void SimulatedBluetoothCentral::scheduleDrain(const PeripheralId& peripheral, Dongle& dongle)
{
    if (dongle.drainTimer || dongle.inFlight.empty())
        return;
    std::weak_ptr<SimulatedBluetoothCentral> weakSelf = weak_from_this();
    dongle.drainTimer = processClock().schedule(1.0 / reportsPerSecond_, [weakSelf, peripheral] {
        if (auto self = weakSelf.lock())
            self->drainOne(peripheral);
    });
}

void SimulatedBluetoothCentral::drainOne(const PeripheralId& peripheral)
{
    std::lock_guard lock(mutex_);
    auto it = dongles_.find(peripheral);
    if (it == dongles_.end())
        return;
    auto& dongle = it->second;
    dongle.drainTimer = 0;
    if (dongle.inFlight.empty())
        return;
    const PendingWrite write = dongle.inFlight.front();
    dongle.inFlight.pop_front();
    receive(dongle, write);
    if (!stackPaced_ && dongle.owesReady && dongle.inFlight.size() < capacity_) {
        dongle.owesReady = false;
        post([peripheral](BluetoothCentralDelegate& d) { d.peripheralIsReadyToSendWriteWithoutResponse(peripheral); });
    }
    scheduleDrain(peripheral, dongle);
}

} // namespace vidmira::platform::simulated
