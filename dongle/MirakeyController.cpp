/*
 * Drives one chosen Bluetooth dongle from the main thread and turns local keys, pointer motion and
 * text into input reports for it. connectTo queues openLink on the send queue, and the central's
 * callbacks then carry the attempt through service discovery, characteristic discovery and a
 * pairing write, after which input may flow. Input calls build a report, queue it, and pass
 * through writeReports into an outbox that pumpOutbox empties as fast as the link accepts. A
 * locked gate flag, checked again just before each such write, stops input at once from any
 * thread. Results travel back to the main thread through onMain, where the properties and the
 * dongle rows change.
 */
#include "dongle/MirakeyController.h"

#include "foundation/AppPreferences.h"
#include "foundation/Console.h"
#include "dongle/AsciiPlainText.h"
#include "dongle/EvdevKeys.h"
#include "dongle/MirakeyKeyTables.h"
#include "dongle/MirakeyLinkRules.h"
#include "platform/BuildConfig.h"
#include "platform/dispatch/MainThread.h"
#include "platform/time/Clock.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <chrono>
#include <thread>

namespace vidmira {

using mirakey::MirakeyInputReport;
using platform::BluetoothError;
using platform::BluetoothState;
using platform::PeripheralId;
using platform::PeripheralState;
using platform::WriteType;

namespace {

// How long the cancel after the release reports waits for the last one's response.
constexpr double releaseResponseWait = 0.25;
// Seconds between the press and the release of an automation click, so the target sees the button
// held for a moment.
constexpr double clickReleaseDelay = 0.04;
// Seconds between a lost link and the one attempt to bring it back.
constexpr double autoReconnectDelay = 1.0;

// X key codes are evdev codes plus an offset of 8, so X code 38 is looked up as evdev 30. An empty
// result means the key has no Mac key code in the table.
std::optional<std::uint16_t> macKeyCodeOf(const MirakeyKeyEvent& event)
{
    // The code is unsigned: without this check a value below the offset would wrap to a huge
    // number in the subtraction.
    if (event.xKeyCode < mirakey::xKeyCodeOffset)
        return std::nullopt;
    return mirakey::macKeyCode(event.xKeyCode - mirakey::xKeyCodeOffset);
}

// Movement and wheel arrive as plain ints and go through the clamp because the report holds 16-bit
// fields. The modifier byte and the key list stay empty.
MirakeyInputReport mouseReportOf(std::uint8_t buttons, int dx, int dy, int wheel)
{
    return mirakey::inputReport(mirakey::mouseReport, 0, buttons, mirakey::clampToInt16(dx),
                                mirakey::clampToInt16(dy), mirakey::clampToInt16(wheel), {});
}

} // namespace

// Members are initialised in the order the header declares them, not in the order written here.
// Attaching to the central is queued, because Bluetooth calls belong on the send queue.
MirakeyController::MirakeyController(platform::BluetoothCentralPtr central,
                                     std::unique_ptr<platform::SystemWakeSource> wakeSource,
                                     AppPreferences& preferences)
    : preferences_(preferences)
    , centralManager_(std::move(central))
    , wakeSource_(std::move(wakeSource))
    , pasteQueue_(std::make_shared<platform::SerialQueue>(std::string(build::bundleIdentifier) + ".mirakey.paste"))
    , sendQueue_(std::make_shared<platform::SerialQueue>(std::string(build::bundleIdentifier) + ".mirakey"))
{
    // The default pause really blocks, which is acceptable because only the typing queue's thread
    // calls it.
    sleeper_ = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
    // The central keeps the callback executor, so it gets a weak reference; a strong one would
    // hold the queue alive after the destructor lets go of it. Callbacks arriving later are
    // dropped.
    std::weak_ptr<platform::SerialQueue> queue = sendQueue_;
    sendQueue_->async([this, queue] {
        centralManager_->attach(this, [queue](std::function<void()> callback) {
            if (auto target = queue.lock())
                target->async(std::move(callback));
        });
    });
    // A controller may be built without a wake source; it then does nothing special after sleep.
    if (wakeSource_)
        wakeSource_->setWakeHandler([this] { systemDidWake(); });
}

// The order matters: first the alive mark, then the typing queue, the wake handler, the detach on
// the send queue, and the send queue itself last.
MirakeyController::~MirakeyController()
{
    // Work already posted to the main thread holds only a weak reference to this mark and does
    // nothing once it is gone.
    alive_.reset();
    // A typing run stops at its next character once alive_ is gone; it still sends, so the
    // typing queue ends before the send queue.
    pasteQueue_.reset();
    if (wakeSource_)
        wakeSource_->setWakeHandler({});
    // Waits its turn behind the work already queued, so earlier sends still find the central
    // attached, and does not return before the detach is done.
    sendQueue_->sync([this] { centralManager_->detach(); });
    sendQueue_.reset();
}

// Hands out a reference to the pointer itself, so that installing an instance can replace what the
// slot holds.
MirakeyController*& MirakeyController::sharedSlot()
{
    static MirakeyController* instance = nullptr;
    return instance;
}

// The previous instance is destroyed before the new one is built, so references obtained earlier
// must not be used afterwards.
void MirakeyController::installSharedForTesting(platform::BluetoothCentralPtr central,
                                                std::unique_ptr<platform::SystemWakeSource> wakeSource,
                                                AppPreferences& preferences)
{
    delete sharedSlot();
    sharedSlot() = new MirakeyController(std::move(central), std::move(wakeSource), preferences);
}

bool MirakeyController::forwardingActive() const
{
    return gateOpen();
}

// The answer holds only for the moment of the call, as another thread may close the gate right
// after. Queued work therefore asks again when it runs.
bool MirakeyController::gateOpen() const
{
    std::lock_guard lock(forwardingStateLock_);
    return forwardingActive_;
}

void MirakeyController::setGate(bool open)
{
    std::lock_guard lock(forwardingStateLock_);
    forwardingActive_ = open;
}

// A caller on the main thread sees the effect before this returns; from any other thread the work
// runs later, or not at all if the controller has gone by then.
void MirakeyController::onMain(std::function<void()> work)
{
    if (platform::isMainThread()) {
        work();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    platform::postToMain([alive, work = std::move(work)] {
        if (alive.lock())
            work();
    });
}

// ---------------------------------------------------------------- catalogue

void MirakeyController::upsertDongle(const QUuid& id, const QString& name, MirakeyConnectionState state)
{
    std::weak_ptr<bool> alive = alive_;
    // Posted even when already on the main thread, unlike setDongleState. The signal goes out only
    // when the catalogue reports a change.
    platform::postToMain([this, alive, id, name, state] {
        if (alive.lock() && catalogue::upsert(dongles_, id, name, state))
            emit donglesChanged();
    });
}

void MirakeyController::setDongleState(const QUuid& id, MirakeyConnectionState state)
{
    onMain([this, id, state] {
        if (catalogue::setState(dongles_, id, state))
            emit donglesChanged();
    });
}

// Reads the catalogue rows, so it belongs to the main thread. Send queue code uses
// transportDisplayName instead.
QString MirakeyController::displayName(const QUuid& id) const
{
    return catalogue::displayName(preferences_.mirakeyFriendlyName(id), dongles_, id);
}

// Looks only at names seen while scanning, which live on the send queue, so log lines written
// there do not show the friendly name from the settings.
QString MirakeyController::transportDisplayName(const QUuid& id) const
{
    auto it = discoveredNames_.find(id);
    return it != discoveredNames_.end() ? it->second : catalogue::fallbackDongleName(id);
}

// ---------------------------------------------------------------- connection, main thread

void MirakeyController::connectTo(const QUuid& id)
{
    // Also covers a dongle that is still connecting: choosing it again does not restart the
    // attempt.
    if (selectedDongleID_ == id && isActive_)
        return;
    // A dongle being released cannot be chosen until its row leaves this state, which happens when
    // its link has ended.
    if (const auto* row = catalogue::find(dongles_, id); row && row->state == MirakeyConnectionState::disconnecting)
        return;
    // The gate opens long before the link can take input. Until pairing succeeds, writeReports
    // drops what is sent, because pairedOnLink_ is still false.
    setGate(true);
    // The old values are kept and all fields are set before the first signal, so that slots see a
    // consistent state. Switching from a ready dongle to another emits isReadyChanged and
    // selectedDongleIDChanged but not isActiveChanged.
    const bool wasActive = isActive_;
    const bool wasReady = isReady_;
    const bool selectionChanges = selectedDongleID_ != id;
    isActive_ = true;
    isReady_ = false;
    selectedDongleID_ = id;
    // Keys held for the previous dongle must not show up in the first report to the new one.
    pressedKeycodes_.clear();
    modifiers_.releaseAll();
    if (!wasActive)
        emit isActiveChanged();
    if (wasReady)
        emit isReadyChanged();
    if (selectionChanges)
        emit selectedDongleIDChanged();
    setDongleState(id, MirakeyConnectionState::connecting);
    // Logged before the opening step is queued, so that its own lines always come after.
    Console::log(QStringLiteral("Mirakey BLE connecting to ") + displayName(id) + u'.');
    sendQueue_->async([this, id] { openLink(id); });
}

void MirakeyController::disconnect()
{
    if (!selectedDongleID_)
        return;
    const QUuid id = *selectedDongleID_;
    // The release step writes straight to the central, so closing the gate below does not hold its
    // reports back.
    sendQueue_->async([this, id] { releaseStep(id); });
    // Set here at once; a "disconnected" from the release step is posted from the send queue and
    // so arrives after it.
    setDongleState(id, MirakeyConnectionState::disconnecting);
    // The row is not marked disconnected yet, since the link may still be closing; releaseStep or
    // centralDidDisconnect does that.
    clearConnectionState(true, false);
    Console::log("Mirakey BLE input forwarding disabled.");
}

// Without a dongle the news applies to whichever one is chosen. With one, it counts only if that
// dongle is still the choice when this runs on the main thread.
void MirakeyController::setReady(bool ready, std::optional<QUuid> dongle)
{
    onMain([this, ready, dongle] {
        // A "ready" that was under way while the connection was cleared must not revive it.
        if (ready && !isActive_)
            return;
        // News from the send queue about a link that was superseded meanwhile.
        if (dongle && selectedDongleID_ != dongle)
            return;
        // An unchanged value also leaves the dongle's row as it is.
        if (isReady_ == ready)
            return;
        isReady_ = ready;
        emit isReadyChanged();
        if (selectedDongleID_)
            setDongleState(*selectedDongleID_,
                           ready ? MirakeyConnectionState::connected : MirakeyConnectionState::connecting);
    });
}

void MirakeyController::clearConnectionState(bool postDeactivationNotification, bool markDongleDisconnected)
{
    // The gate closes first, on the calling thread, so that writes stop at once.
    setGate(false);
    // The button state belongs to the send queue, so it is reset there; otherwise the next
    // connection's first movement could carry an old button.
    sendQueue_->async([this] { currentMouseButtons_ = 0; });
    onMain([this, postDeactivationNotification, markDongleDisconnected] {
        // Taken before the reset, so that signals go out only for what changed. A second clear in
        // a row finds everything off and emits nothing.
        const bool wasActive = isActive_;
        const bool wasReady = isReady_;
        const std::optional<QUuid> chosen = selectedDongleID_;
        isActive_ = false;
        isReady_ = false;
        selectedDongleID_.reset();
        pressedKeycodes_.clear();
        modifiers_.releaseAll();
        if (wasActive)
            emit isActiveChanged();
        if (wasReady)
            emit isReadyChanged();
        if (chosen)
            emit selectedDongleIDChanged();
        if (markDongleDisconnected && chosen)
            setDongleState(*chosen, MirakeyConnectionState::disconnected);
        if (postDeactivationNotification && wasActive)
            emit inputDidDeactivate();
    });
}

// Tries once, and only if no dongle was chosen during the delay. The timer hops to the main thread
// first, because the selection and connectTo belong there.
void MirakeyController::scheduleAutoReconnect(const QUuid& id)
{
    std::weak_ptr<bool> alive = alive_;
    platform::processClock().schedule(autoReconnectDelay, [this, alive, id] {
        platform::postToMain([this, alive, id] {
            if (alive.lock() && !selectedDongleID_)
                connectTo(id);
        });
    });
}

void MirakeyController::systemDidWake()
{
    if (!selectedDongleID_)
        return;
    const QUuid id = *selectedDongleID_;
    sendQueue_->async([this, id] {
        // The link may have been switched between the main thread's check and this step.
        if (peripheral_ != id)
            return;
        const auto state = centralManager_->peripheralState(id);
        // Not a requested disconnection: the lost-link path rebuilds the link.
        if (state == PeripheralState::connecting || state == PeripheralState::connected)
            centralManager_->cancelConnection(id);
    });
}

// ---------------------------------------------------------------- connection, send queue

void MirakeyController::startScanning()
{
    if (centralManager_->state() != BluetoothState::poweredOn)
        return;
    // A scan already running is ended so that the new one starts afresh.
    centralManager_->stopScan();
    centralManager_->scanForPeripherals(serviceUUID);
    Console::log("Mirakey BLE scanning for available dongles.");
}

// Scanning begins here once the adapter is on, and begins again each time it comes back.
void MirakeyController::centralDidUpdateState(BluetoothState state)
{
    const auto availability = mirakey::availabilityFor(state);
    switch (availability.action) {
    case mirakey::AvailabilityAction::startScanning:
        startScanning();
        break;
    case mirakey::AvailabilityAction::clearConnection:
        clearConnectionState(true, true);
        // The links die with the adapter: their closing callbacks only mark their rows.
        forgetLink();
        // With no active peripheral, a late disconnection is not taken for a lost link and
        // schedules no reconnect. Dropping the held attempt keeps linkEnded from starting a
        // connection when the old link's end arrives.
        activePeripheralID_.reset();
        heldAttempt_.reset();
        Console::log(availability.message);
        break;
    case mirakey::AvailabilityAction::notReady:
        // The choice and the gate stay as they are; a dongle that was ready goes back to
        // "connecting".
        setReady(false);
        break;
    }
}

void MirakeyController::centralDidDiscover(const PeripheralId& peripheral, const std::optional<QString>& localName,
                                           const std::optional<QString>& systemName)
{
    // openLink accepts only dongles recorded here, so one must have been discovered before it can
    // be connected.
    discoveredPeripherals_.insert(peripheral);
    QString name;
    if (localName)
        name = *localName;
    else if (systemName)
        name = *systemName;
    else
        name = catalogue::fallbackDongleName(peripheral);
    discoveredNames_[peripheral] = name;
    upsertDongle(peripheral, name, MirakeyConnectionState::disconnected);
}

void MirakeyController::openLink(const QUuid& id)
{
    // A newer choice replaces an attempt still waiting for its link to close.
    heldAttempt_.reset();
    // The adapter may have gone off since the choice was made on the main thread, so this is
    // checked here, where the connection is opened.
    if (centralManager_->state() != BluetoothState::poweredOn || !discoveredPeripherals_.count(id)) {
        failConnection(id, QStringLiteral("Mirakey BLE device is no longer available."));
        return;
    }
    // Input is written only after pairing, so an unpaired link has nothing pressed and can be
    // cancelled directly.
    if (peripheral_ && *peripheral_ != id) {
        // Whatever the old dongle holds pressed is released before its link goes.
        if (pairedOnLink_ && reportCharacteristic_)
            releaseThenCancel(*peripheral_);
        else
            centralManager_->cancelConnection(*peripheral_);
    }
    // The old link's delayed cancel is kept by id in cancelsAfterRelease_, so it survives this.
    forgetLink();
    peripheral_ = id;
    activePeripheralID_ = id;
    if (unendedLinks_.count(id)) {
        // Its last link is still closing (after a refused pairing, or switched away from a
        // moment ago): the new attempt starts when that one has ended. A release under way
        // on it finishes first.
        if (!cancelsAfterRelease_.count(id))
            centralManager_->cancelConnection(id);
        // linkEnded starts this attempt when the old link's ending callback comes.
        heldAttempt_ = id;
        return;
    }
    startAttempt(id);
}

void MirakeyController::startAttempt(const QUuid& id)
{
    // Stays recorded until linkEnded sees the failure or disconnection, even if nobody wants the
    // link any more.
    unendedLinks_.insert(id);
    centralManager_->connect(id);
}

// The one ending callback of a peripheral's attempt or link has come. True when an attempt
// was waiting for it and has now started: the callback is then no news of that attempt.
bool MirakeyController::linkEnded(const QUuid& id)
{
    unendedLinks_.erase(id);
    if (heldAttempt_ != id)
        return false;
    heldAttempt_.reset();
    // A cancel still waiting for the old link's release must not reach the new one.
    cancelsAfterRelease_.erase(id);
    // A mark left from the old link would make a later loss of the new one look requested, and it
    // would not be reconnected.
    requestedDisconnects_.erase(id);
    startAttempt(id);
    return true;
}

// Drops what belongs to the current link; the next link starts clean.
void MirakeyController::forgetLink()
{
    // activePeripheralID_ is left to the callers. The two differ after a failure: the active id is
    // cleared at once, while peripheral_ stays until the link has ended.
    peripheral_.reset();
    reportCharacteristic_ = false;
    pairedOnLink_ = false;
    outbox_.clear();
}

void MirakeyController::centralDidConnect(const PeripheralId& peripheral)
{
    // The choice changed while this connection was being made, so it is closed again and its
    // ending callback awaited.
    if (activePeripheralID_ != peripheral) {
        centralManager_->cancelConnection(peripheral);
        return;
    }
    centralManager_->discoverServices(peripheral, serviceUUID);
    Console::log(QStringLiteral("Mirakey BLE connected to ") + transportDisplayName(peripheral)
                 + QStringLiteral("; discovering input service."));
}

void MirakeyController::peripheralDidDiscoverServices(const PeripheralId& peripheral,
                                                      const std::vector<QUuid>& services, const BluetoothError& error)
{
    // Answers for an attempt that was given up or replaced are ignored; the same check opens the
    // later discovery step.
    if (activePeripheralID_ != peripheral)
        return;
    if (error) {
        failConnection(peripheral, QStringLiteral("Mirakey BLE service discovery failed: ") + *error);
        return;
    }
    if (std::find(services.begin(), services.end(), serviceUUID) == services.end()) {
        // Waiting would leave the row "connecting" until something else ends the attempt.
        failConnection(peripheral, QStringLiteral("Mirakey BLE input service not found."));
        return;
    }
    centralManager_->discoverCharacteristics(peripheral, serviceUUID, reportCharacteristicUUID);
}

void MirakeyController::peripheralDidDiscoverCharacteristics(const PeripheralId& peripheral, const QUuid&,
                                                             const std::vector<QUuid>& characteristics,
                                                             const BluetoothError& error)
{
    if (activePeripheralID_ != peripheral)
        return;
    if (error) {
        failConnection(peripheral, QStringLiteral("Mirakey BLE characteristic discovery failed: ") + *error);
        return;
    }
    if (std::find(characteristics.begin(), characteristics.end(), reportCharacteristicUUID)
        == characteristics.end()) {
        failConnection(peripheral, QStringLiteral("Mirakey BLE input characteristic not found."));
        return;
    }
    // From here release reports could be written, but ordinary input still waits for
    // pairedOnLink_.
    reportCharacteristic_ = true;
    setReady(false, peripheral);
    Console::log(QStringLiteral("Mirakey BLE requesting secure pairing with ") + transportDisplayName(peripheral)
                 + u'.');
    // Asks for a response because the answer, handled in peripheralDidWriteValue, decides whether
    // the link counts as paired.
    centralManager_->writeValue(peripheral, reportCharacteristicUUID, mirakey::pairingTrigger(),
                                WriteType::withResponse);
}

void MirakeyController::peripheralDidWriteValue(const PeripheralId& peripheral, const QUuid& characteristic,
                                                const BluetoothError& error)
{
    if (characteristic != reportCharacteristicUUID)
        return;
    // Two kinds of write ask for a response: the pairing trigger and the last release report.
    // While a cancel is pending, the response is taken as the release's.
    if (auto pending = cancelsAfterRelease_.find(peripheral); pending != cancelsAfterRelease_.end()) {
        cancelAfterRelease(peripheral, pending->second);
        return;
    }
    if (activePeripheralID_ != peripheral || pairedOnLink_)
        return;
    // Judges the write's error together with the link's security, so an answered write alone does
    // not make the dongle ready.
    const auto outcome = mirakey::pairingOutcome(error, centralManager_->linkSecurity(peripheral));
    if (!outcome.ready) {
        failConnection(peripheral, outcome.failure);
        centralManager_->cancelConnection(peripheral);
        return;
    }
    // Set on the send queue before the main thread hears of it, so by the time isReady turns true
    // reports can already pass.
    pairedOnLink_ = true;
    setReady(true, peripheral);
    Console::log(QStringLiteral("Mirakey BLE secure input ready: ") + transportDisplayName(peripheral) + u'.');
}

// Ends an attempt for good: the active id is cleared, so the closing callback that follows is not
// treated as a lost link and no reconnect is scheduled.
void MirakeyController::failConnection(const QUuid& id, const QString& message)
{
    Console::log(message);
    // The failed dongle is marked by its own id, because clearConnectionState marks only the one
    // chosen when it runs.
    setDongleState(id, MirakeyConnectionState::disconnected);
    if (peripheral_ == id)
        centralManager_->cancelConnection(id);
    activePeripheralID_.reset();
    clearConnectionState(true, true);
}

void MirakeyController::releaseStep(const QUuid& id)
{
    // An attempt waiting for its dongle's old link is given up with the choice.
    heldAttempt_.reset();
    // Tells centralDidDisconnect that this end was asked for, so it neither clears the state again
    // nor reconnects.
    requestedDisconnects_.insert(id);
    const bool live = peripheral_ == id && centralManager_->peripheralState(id) != PeripheralState::disconnected;
    if (live) {
        // Before the characteristic is found there is nothing to write the release reports to.
        if (reportCharacteristic_)
            releaseThenCancel(id);
        else
            centralManager_->cancelConnection(id);
    } else {
        // With no live link there is no closing to wait for, so the mark is taken back and the row
        // is settled here.
        requestedDisconnects_.erase(id);
        setDongleState(id, MirakeyConnectionState::disconnected);
    }
    forgetLink();
    activePeripheralID_.reset();
}

// The three release reports go out before the link is cancelled, the last with response,
// and the cancel waits for that response (or a quarter of a second), so that nothing stays
// pressed on the target.
void MirakeyController::releaseThenCancel(const QUuid& id)
{
    // Reports still waiting for the link were meant for an open gate; it is closed now.
    outbox_.clear();
    // Written directly, past the outbox and the gate check, because the gate is usually closed by
    // now.
    centralManager_->writeValue(id, reportCharacteristicUUID, mirakey::keyboardReleaseReport(),
                                WriteType::withoutResponse);
    centralManager_->writeValue(id, reportCharacteristicUUID, mirakey::mouseReleaseReport(),
                                WriteType::withoutResponse);
    centralManager_->writeValue(id, reportCharacteristicUUID, mirakey::consumerReleaseReport(),
                                WriteType::withResponse);
    // Each pending cancel has its own token. If the response cancels token 1 after 0.1 s, the
    // timer at 0.25 s finds no entry, or a newer token 2, and does nothing.
    const std::uint64_t token = nextCancelToken_++;
    cancelsAfterRelease_[id] = token;
    sendQueue_->asyncAfter(releaseResponseWait, [this, id, token] { cancelAfterRelease(id, token); });
}

// Called by both the response and the timer; whichever comes first removes the entry and cancels,
// and the other returns here.
void MirakeyController::cancelAfterRelease(const QUuid& id, std::uint64_t token)
{
    auto pending = cancelsAfterRelease_.find(id);
    if (pending == cancelsAfterRelease_.end() || pending->second != token)
        return;
    cancelsAfterRelease_.erase(pending);
    centralManager_->cancelConnection(id);
}

void MirakeyController::centralDidDisconnect(const PeripheralId& peripheral, const BluetoothError& error)
{
    // A held attempt has just started, so clearing state now would tear down the new connection.
    if (linkEnded(peripheral))
        return;
    // erase returns how many entries it removed, so this reads the mark and uses it up in one
    // step.
    const bool requested = requestedDisconnects_.erase(peripheral) > 0;
    // Read before the active id is reset below; afterwards the comparison would be false.
    const bool current = activePeripheralID_ == peripheral;
    cancelsAfterRelease_.erase(peripheral);
    setDongleState(peripheral, MirakeyConnectionState::disconnected);
    if (peripheral_ == peripheral) {
        forgetLink();
        activePeripheralID_.reset();
    }
    // Only an unrequested loss of the active link goes on to clear the state and reconnect.
    if (!current || requested)
        return;
    Console::log(error ? QStringLiteral("Mirakey BLE disconnected: ") + *error
                       : QStringLiteral("Mirakey BLE disconnected."));
    activePeripheralID_.reset();
    clearConnectionState(true, true);
    // By the time the delay has passed, the clear queued above has normally emptied the selection,
    // which the reconnect requires.
    scheduleAutoReconnect(peripheral);
}

void MirakeyController::centralDidFailToConnect(const PeripheralId& peripheral, const BluetoothError& error)
{
    if (linkEnded(peripheral))
        return;
    setDongleState(peripheral, MirakeyConnectionState::disconnected);
    // An attempt the user gave up while it was pending ends here, not in a disconnection.
    requestedDisconnects_.erase(peripheral);
    cancelsAfterRelease_.erase(peripheral);
    // Unlike a lost link, a failed attempt is not repeated.
    if (activePeripheralID_ == peripheral)
        failConnection(peripheral, QStringLiteral("Mirakey BLE connection failed: ")
                                       + (error ? *error : QStringLiteral("unknown error")));
    // failConnection leaves peripheral_ set, so the link's remains are dropped here.
    if (peripheral_ == peripheral)
        forgetLink();
}

void MirakeyController::peripheralIsReadyToSendWriteWithoutResponse(const PeripheralId& peripheral)
{
    // Resumes a pump that stopped because the link could take no more.
    if (peripheral_ == peripheral)
        pumpOutbox();
}

// ---------------------------------------------------------------- sending

void MirakeyController::sendKeyDown(const MirakeyKeyEvent& event)
{
    if (!isActive_)
        return;
    const auto mac = macKeyCodeOf(event);
    if (!mac)
        return;
    // Modifier keys travel in the report's modifier byte and never enter the pressed key list.
    if (modifiers_.keyDown(*mac)) {
        sendKeyboardReport(modifiers_.modifierByte());
        return;
    }
    const auto usage = mirakey::usbKeycode(*mac);
    if (!usage)
        return;
    // Auto-repeat sends further presses of a held key; it must appear in the report only once.
    if (std::find(pressedKeycodes_.begin(), pressedKeycodes_.end(), *usage) == pressedKeycodes_.end())
        pressedKeycodes_.push_back(*usage);
    // Each report states the whole set of held keys, not just the change, so a repeated one does
    // no harm.
    sendKeyboardReport(modifiers_.modifierByte());
}

void MirakeyController::sendKeyUp(const MirakeyKeyEvent& event)
{
    // X11 sends a release before each repeated press; the key is still down.
    if (!isActive_ || event.isAutoRepeat)
        return;
    const auto mac = macKeyCodeOf(event);
    if (!mac)
        return;
    if (modifiers_.keyUp(*mac)) {
        sendKeyboardReport(modifiers_.modifierByte());
        return;
    }
    const auto usage = mirakey::usbKeycode(*mac);
    if (!usage)
        return;
    // A key that was not in the list removes nothing, and the report simply repeats the current
    // state.
    std::erase(pressedKeycodes_, *usage);
    sendKeyboardReport(modifiers_.modifierByte());
}

// The result tells the caller whether the key was dealt with here. False means that it is no media
// key with a known usage, or that the link is not ready.
bool MirakeyController::sendMediaKey(const MirakeyKeyEvent& event, bool keyDown)
{
    if (!isReady_ || event.xKeyCode < mirakey::xKeyCodeOffset)
        return false;
    const auto type = mirakey::mediaKeyType(event.xKeyCode - mirakey::xKeyCodeOffset);
    if (!type)
        return false;
    const auto usage = mirakey::consumerUsage(*type);
    if (!usage)
        return false;
    // The release X11 makes up during auto-repeat is swallowed but still counts as handled.
    if (!keyDown && event.isAutoRepeat)
        return true;
    // The consumer usage travels in the field that mouse reports use for horizontal movement; zero
    // there means released.
    send(mirakey::inputReport(mirakey::consumerReport, 0, 0, static_cast<std::int16_t>(keyDown ? *usage : 0), 0, 0,
                              {}));
    return true;
}

void MirakeyController::sendKeyboardReport(std::uint8_t modifiers)
{
    if (!isActive_)
        return;
    // The keys come from pressedKeycodes_, so callers must update that list before calling this.
    send(mirakey::inputReport(mirakey::keyboardReport, modifiers, 0, 0, 0, 0, pressedKeycodes_));
}

void MirakeyController::send(const MirakeyInputReport& report)
{
    if (report.size() != mirakey::reportSize)
        return;
    send(std::vector<MirakeyInputReport>{report});
}

void MirakeyController::send(const std::vector<MirakeyInputReport>& reports)
{
    if (reports.empty())
        return;
    // One report of the wrong size rejects the whole batch, so a press cannot go out without the
    // release that belongs to it.
    if (std::any_of(reports.begin(), reports.end(),
                    [](const MirakeyInputReport& r) { return r.size() != mirakey::reportSize; }))
        return;
    // The batch is one piece of queued work, so reports from other calls cannot come between its
    // entries. The gate is asked again because it may have closed while this waited.
    sendQueue_->async([this, reports] {
        if (gateOpen())
            writeReports(reports, true);
    });
}

void MirakeyController::sendMouse(std::uint8_t buttons, int dx, int dy, int wheel)
{
    // Only saves queueing useless work; the check on the send queue is the one that counts.
    if (!gateOpen())
        return;
    sendQueue_->async([this, buttons, dx, dy, wheel] {
        if (!gateOpen())
            return;
        // Remembered for sendMouseMovement, which knows no buttons: after a press with buttons 1,
        // a movement of (5, 0) is sent with 1 and the drag holds.
        currentMouseButtons_ = buttons;
        writeReports({mouseReportOf(buttons, dx, dy, wheel)}, true);
    });
}

void MirakeyController::sendMouseMovement(int dx, int dy)
{
    if (!gateOpen())
        return;
    sendQueue_->async([this, dx, dy] {
        // The last argument marks the report for the outbox as carrying nothing but movement.
        if (gateOpen())
            writeReports({mouseReportOf(currentMouseButtons_, dx, dy, 0)}, true, true);
    });
}

void MirakeyController::releaseAllInputs()
{
    if (!isActive_)
        return;
    // Cleared first, because the keyboard report below is built from this list.
    pressedKeycodes_.clear();
    modifiers_.releaseAll();
    sendKeyboardReport(0);
    // Sending zero buttons also resets the remembered button state on the send queue.
    if (gateOpen())
        sendMouse(0, 0, 0, 0);
    send(mirakey::consumerReleaseReport());
}

bool MirakeyController::sendUSBKeyPress(std::uint8_t keycode, std::uint8_t modifiers)
{
    if (!isReady_)
        return false;
    // Press and release go in one batch and pressedKeycodes_ is not touched, so locally held keys
    // are not part of this press. True means queued, not delivered.
    send({mirakey::inputReport(mirakey::keyboardReport, modifiers, 0, 0, 0, 0, {keycode}),
          mirakey::keyboardReleaseReport()});
    return true;
}

bool MirakeyController::sendAutomationMouse(int dx, int dy, int wheel)
{
    if (!isReady_)
        return false;
    if (gateOpen())
        sendMouse(0, dx, dy, wheel);
    return true;
}

bool MirakeyController::clickAutomationMouse(std::uint8_t button)
{
    if (!isReady_)
        return false;
    const auto press = mouseReportOf(button, 0, 0, 0);
    sendQueue_->async([this, press] {
        if (!gateOpen())
            return;
        writeReports({press}, true);
        // The release is delayed on the queue instead of sleeping, so other reports can still be
        // written in between.
        sendQueue_->asyncAfter(clickReleaseDelay, [this] { writeReports({mirakey::mouseReleaseReport()}, true); });
    });
    return true;
}

void MirakeyController::writeReports(const std::vector<MirakeyInputReport>& reports, bool requireActive,
                                     bool motionOnly)
{
    // Nothing but the release reports reaches a link whose pairing write has not succeeded.
    if (requireActive && (!gateOpen() || !pairedOnLink_))
        return;
    // Without a link and its characteristic the reports are dropped, not kept for the next
    // connection.
    if (!peripheral_ || !reportCharacteristic_)
        return;
    for (const auto& report : reports) {
        // requireActive travels with the report, so pumpOutbox can judge it again when it is
        // finally written.
        if (report.size() == mirakey::reportSize)
            outbox_.push({report, requireActive, motionOnly});
    }
    pumpOutbox();
}

void MirakeyController::pumpOutbox()
{
    while (!outbox_.empty() && peripheral_) {
        // The gate may have closed while the report waited for the link; such input is discarded,
        // not sent late.
        if (outbox_.front().requireActive && (!gateOpen() || !pairedOnLink_)) {
            outbox_.pop();
            continue;
        }
        // The report stays at the front until the link accepts more;
        // peripheralIsReadyToSendWriteWithoutResponse then calls this again.
        if (!centralManager_->canSendWriteWithoutResponse(*peripheral_))
            return;
        centralManager_->writeValue(*peripheral_, reportCharacteristicUUID, outbox_.pop().report,
                                    WriteType::withoutResponse);
    }
}

// ---------------------------------------------------------------- typing

void MirakeyController::setTypingSleeper(Sleeper sleeper)
{
    // Runs on the typing queue and waits, so the pause function is never swapped in the middle of
    // a run, and the captured reference stays valid.
    pasteQueue_->sync([this, &sleeper] { sleeper_ = std::move(sleeper); });
}

bool MirakeyController::typePlainText(const QString& text, TypingCompletion completion)
{
    if (!isActive_) {
        Console::log(QStringLiteral("Mirakey typing skipped: not connected."));
        return false;
    }
    if (!isReady_) {
        Console::log(QStringLiteral("Mirakey typing skipped: BLE input is not ready."));
        return false;
    }
    // The flag falls only in finishTyping, so one run must be reported as finished before the next
    // can start.
    if (isTypingClipboard_) {
        Console::log(QStringLiteral("Mirakey typing skipped: another typing request is in progress."));
        return false;
    }
    // Cleans the text and limits it to 1048576 bytes; the truncation is reported with the result.
    auto cleaned = mirakey::asciiPlainText(text, clipboardPasteLimitBytes);
    if (cleaned.bytes.empty()) {
        Console::log(QStringLiteral("Mirakey typing skipped: text had no typeable ASCII after cleanup."));
        return false;
    }
    isTypingClipboard_ = true;
    emit isTypingClipboardChanged();
    // Keys still held in the window must not mix into the typed text.
    releaseAllInputs();
    // The typing queue is used because the run blocks between characters, which would stall the
    // window or the report writes elsewhere.
    pasteQueue_->async([this, bytes = std::move(cleaned.bytes), truncated = cleaned.wasTruncated,
                        completion = std::move(completion)]() mutable {
        typeBytes(std::move(bytes), truncated, std::move(completion));
    });
    return true;
}

void MirakeyController::typeBytes(std::vector<std::uint8_t> bytes, bool truncated, TypingCompletion completion)
{
    std::weak_ptr<bool> alive = alive_;
    MirakeyTypingResult result;
    result.truncated = truncated;
    for (const std::uint8_t byte : bytes) {
        if (!alive.lock())
            return; // the controller is going away: nobody is left to tell
        // Disconnecting or losing the link ends the run early, but the completion still hears of
        // it, with interrupted set.
        if (!gateOpen()) {
            result.interrupted = true;
            break;
        }
        const auto press = mirakey::usbKeypress(byte);
        // A byte without a key is skipped without a pause and is not counted as typed.
        if (!press)
            continue;
        send({mirakey::inputReport(mirakey::keyboardReport, press->first, 0, 0, 0, 0, {press->second}),
              mirakey::keyboardReleaseReport()});
        // Both pauses follow the press and release, which were queued together. They add up to
        // 0.074 s per character, so 100 characters take about 7.4 s.
        sleeper_(clipboardPasteKeyDownDelay);
        sleeper_(clipboardPasteInterKeyDelay);
        ++result.typed;
    }
    // Flag, signal and completion belong to the main thread, while this runs on the typing queue.
    onMain([this, result, completion = std::move(completion)] { finishTyping(result, completion); });
}

void MirakeyController::finishTyping(const MirakeyTypingResult& result, TypingCompletion completion)
{
    // Cleared before the completion is called, so the completion may start another run.
    isTypingClipboard_ = false;
    emit isTypingClipboardChanged();
    QString line = QStringLiteral("Mirakey typing finished:");
    if (result.truncated)
        line += QStringLiteral(" truncated to %1 bytes,").arg(clipboardPasteLimitBytes);
    line += QStringLiteral(" typed %1 ASCII characters.").arg(result.typed);
    Console::log(line);
    if (completion)
        completion(result);
}

void MirakeyController::typeClipboardPlainText()
{
    QString text;
    // The clipboard needs a QGuiApplication. In a process without one the text stays empty and the
    // paste is skipped below.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (data && data->hasText())
            text = data->text();
    }
    if (text.isEmpty()) {
        Console::log(QStringLiteral("Mirakey paste skipped: clipboard has no plain text."));
        return;
    }
    typePlainText(text);
}

} // namespace vidmira
