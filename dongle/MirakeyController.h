#pragma once

#include "dongle/MirakeyDevice.h"
#include "dongle/MirakeyInputReport.h"
#include "dongle/ModifierTracker.h"
#include "dongle/ReportOutbox.h"
#include "platform/bluetooth/BluetoothCentral.h"
#include "platform/bluetooth/SystemWakeSource.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/Mutex.h"

#include <QObject>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace vidmira {

// A key event as the window hands it on: the physical key's X key code (evdev code + 8) and
// whether X11 made it up by auto-repeat.
struct MirakeyKeyEvent {
    std::uint32_t xKeyCode = 0;
    bool isAutoRepeat = false;
};

// How a typing run ended: the characters handed to the sender, whether the clean-up stopped
// at the byte limit, and whether the closing send gate cut the run short.
struct MirakeyTypingResult {
    int typed = 0;
    bool truncated = false;
    bool interrupted = false;
};

// The Bluetooth LE central of the Mirakey dongle: it finds dongles, connects to the chosen
// one, makes the link secure, keeps it, and writes 15-byte input reports to it.
//
// Threads: the published state, the pressed keys and the catalogue live on the main thread;
// every Bluetooth call and callback and every report write runs on the send queue; the send
// gate (forwardingActive) is read and written under its lock from any thread.
class AppPreferences;

class MirakeyController final : public QObject, private platform::BluetoothCentralDelegate {
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
    Q_PROPERTY(bool isReady READ isReady NOTIFY isReadyChanged)
    Q_PROPERTY(bool isTypingClipboard READ isTypingClipboard NOTIFY isTypingClipboardChanged)
    Q_PROPERTY(vidmira::MirakeyDeviceList dongles READ dongles NOTIFY donglesChanged)
    Q_PROPERTY(QUuid selectedDongleID READ selectedDongleIDOrNull NOTIFY selectedDongleIDChanged)

public:
    static inline const QUuid serviceUUID{QStringLiteral("F1E00000-64F2-4B5D-9C51-3E2A5D0D8B10")};
    static inline const QUuid reportCharacteristicUUID{QStringLiteral("F1E00001-64F2-4B5D-9C51-3E2A5D0D8B10")};
    static constexpr const char* inputDidDeactivateNotification = "MirakeyInputDidDeactivate";

    // The application's instance; installed at start, before anything uses it.
    static MirakeyController& shared();
    // Makes the application's instance on the machine's own Bluetooth, with the settings
    // store the application hands it; keeps an instance installed already (the test bed's).
    static void installApplicationShared(AppPreferences& preferences);
    // Makes the shared instance on the given central (the test bed: simulated dongles).
    static void installSharedForTesting(platform::BluetoothCentralPtr central,
                                        std::unique_ptr<platform::SystemWakeSource> wakeSource,
                                        AppPreferences& preferences);

    // The dongles' friendly names are read from the given settings store.
    MirakeyController(platform::BluetoothCentralPtr central, std::unique_ptr<platform::SystemWakeSource> wakeSource,
                      AppPreferences& preferences);
    ~MirakeyController() override;

    bool isActive() const { return isActive_; }
    bool isReady() const { return isReady_; }
    bool isTypingClipboard() const { return isTypingClipboard_; }
    const MirakeyDeviceList& dongles() const { return dongles_; }
    std::optional<QUuid> selectedDongleID() const { return selectedDongleID_; }
    QUuid selectedDongleIDOrNull() const { return selectedDongleID_.value_or(QUuid()); }

    // --- Connection (main thread) ---
    void connectTo(const QUuid& id);
    void disconnect();
    QString displayName(const QUuid& id) const;

    // --- Sending ---
    // Local keys, modifier keys included (main thread, while active).
    void sendKeyDown(const MirakeyKeyEvent& event);
    void sendKeyUp(const MirakeyKeyEvent& event);
    // A media key (Linux delivers them as key events); true when it was one and was sent.
    bool sendMediaKey(const MirakeyKeyEvent& event, bool keyDown);
    void sendMouse(std::uint8_t buttons, int dx, int dy, int wheel);
    // Captured pointer motion; callable from any thread.
    void sendMouseMovement(int dx, int dy);
    void releaseAllInputs();
    bool sendUSBKeyPress(std::uint8_t keycode, std::uint8_t modifiers);
    bool sendAutomationMouse(int dx, int dy, int wheel);
    bool clickAutomationMouse(std::uint8_t button);

    // --- Typing (main thread) ---
    static constexpr qsizetype clipboardPasteLimitBytes = 1048576;
    static constexpr double clipboardPasteKeyDownDelay = 0.014;
    static constexpr double clipboardPasteInterKeyDelay = 0.06;
    using TypingCompletion = std::function<void(const MirakeyTypingResult&)>;
    // Blocks the typing thread for the given seconds.
    using Sleeper = std::function<void(double seconds)>;

    // Types text on the target, one key press per character; true when a run started. The
    // completion runs on the main thread, once, and only then.
    bool typePlainText(const QString& text, TypingCompletion completion = {});
    // Types the clipboard's plain text.
    void typeClipboardPlainText();
    // Tests record the typing pauses instead of waiting them out.
    void setTypingSleeper(Sleeper sleeper);
    platform::SerialQueue& typingQueue() { return *pasteQueue_; }

    // The queue every write runs on; tests wait on it.
    platform::SerialQueue& sendQueue() { return *sendQueue_; }
    bool forwardingActive() const;
    // Reports waiting for the link to take them (send queue).
    std::size_t pendingReportCount() const { return outbox_.size(); }

signals:
    void isActiveChanged();
    void isReadyChanged();
    void isTypingClipboardChanged();
    void donglesChanged();
    void selectedDongleIDChanged();
    // "MirakeyInputDidDeactivate": an active connection state was cleared.
    void inputDidDeactivate();

private:
    // The shared instance; it lives to the end of the process.
    static MirakeyController*& sharedSlot();

    // --- BluetoothCentralDelegate (send queue) ---
    void centralDidUpdateState(platform::BluetoothState state) override;
    void centralDidDiscover(const platform::PeripheralId& peripheral, const std::optional<QString>& localName,
                            const std::optional<QString>& systemName) override;
    void centralDidConnect(const platform::PeripheralId& peripheral) override;
    void centralDidFailToConnect(const platform::PeripheralId& peripheral,
                                 const platform::BluetoothError& error) override;
    void centralDidDisconnect(const platform::PeripheralId& peripheral, const platform::BluetoothError& error) override;
    void peripheralDidDiscoverServices(const platform::PeripheralId& peripheral, const std::vector<QUuid>& services,
                                       const platform::BluetoothError& error) override;
    void peripheralDidDiscoverCharacteristics(const platform::PeripheralId& peripheral, const QUuid& service,
                                              const std::vector<QUuid>& characteristics,
                                              const platform::BluetoothError& error) override;
    void peripheralDidWriteValue(const platform::PeripheralId& peripheral, const QUuid& characteristic,
                                 const platform::BluetoothError& error) override;
    void peripheralIsReadyToSendWriteWithoutResponse(const platform::PeripheralId& peripheral) override;

    // --- Connection steps ---
    void startScanning();
    void openLink(const QUuid& id);
    void startAttempt(const QUuid& id);
    bool linkEnded(const QUuid& id);
    void releaseStep(const QUuid& id);
    void releaseThenCancel(const QUuid& id);
    void cancelAfterRelease(const QUuid& id, std::uint64_t token);
    void failConnection(const QUuid& id, const QString& message);
    void clearConnectionState(bool postDeactivationNotification, bool markDongleDisconnected);
    void forgetLink();
    // dongle: the link the news is about; it counts only while that dongle is the chosen one.
    void setReady(bool ready, std::optional<QUuid> dongle = std::nullopt);
    void scheduleAutoReconnect(const QUuid& id);
    void systemDidWake();
    QString transportDisplayName(const QUuid& id) const;

    // --- Catalogue ---
    void upsertDongle(const QUuid& id, const QString& name, MirakeyConnectionState state);
    void setDongleState(const QUuid& id, MirakeyConnectionState state);

    // --- Sending steps ---
    void sendKeyboardReport(std::uint8_t modifiers);
    void send(const mirakey::MirakeyInputReport& report);
    void send(const std::vector<mirakey::MirakeyInputReport>& reports);
    void writeReports(const std::vector<mirakey::MirakeyInputReport>& reports, bool requireActive,
                      bool motionOnly = false);
    void pumpOutbox();
    bool gateOpen() const;
    void setGate(bool open);
    void typeBytes(std::vector<std::uint8_t> bytes, bool truncated, TypingCompletion completion);
    void finishTyping(const MirakeyTypingResult& result, TypingCompletion completion);

    // Runs work on the main thread: at once when already there, else queued.
    void onMain(std::function<void()> work);

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // Main thread.
    bool isActive_ = false;
    bool isReady_ = false;
    bool isTypingClipboard_ = false;
    MirakeyDeviceList dongles_;
    std::optional<QUuid> selectedDongleID_;
    std::vector<std::uint8_t> pressedKeycodes_; // in the order the keys went down
    mirakey::ModifierTracker modifiers_;

    // Read by the mouse capture while it delivers.
    mutable threading::Mutex forwardingStateLock_{"MirakeyController.forwardingStateLock", "MirakeyMouseCapture.deliveryLock"};
    bool forwardingActive_ = false;

    // Send queue.
    AppPreferences& preferences_;
    platform::BluetoothCentralPtr centralManager_;
    std::set<QUuid> discoveredPeripherals_;
    std::map<QUuid, QString> discoveredNames_;
    std::optional<QUuid> activePeripheralID_;
    std::set<QUuid> requestedDisconnects_;
    std::optional<QUuid> peripheral_;
    bool reportCharacteristic_ = false;
    bool pairedOnLink_ = false; // the pairing write succeeded on the current link
    std::uint8_t currentMouseButtons_ = 0;
    mirakey::ReportOutbox outbox_;
    std::map<QUuid, std::uint64_t> cancelsAfterRelease_;
    std::uint64_t nextCancelToken_ = 1;
    // Peripherals whose last attempt or link has not ended yet (its one failure or
    // disconnection callback has not come). The central takes a new connection only once the
    // last one has ended, and the old link's end is then not the new attempt's.
    std::set<QUuid> unendedLinks_;
    // The dongle chosen again while its last link was closing: its attempt starts at the end.
    std::optional<QUuid> heldAttempt_;

    std::unique_ptr<platform::SystemWakeSource> wakeSource_;
    Sleeper sleeper_; // typing queue
    std::shared_ptr<platform::SerialQueue> pasteQueue_;
    // Last, so that it goes first: its queued work still finds every member.
    std::shared_ptr<platform::SerialQueue> sendQueue_;
};

} // namespace vidmira
