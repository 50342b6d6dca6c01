#pragma once

#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vidmira {

// What the automation service uses of the dongle controller. Main thread.
class AutomationDongleControl {
public:
    struct Dongle {
        QUuid id;
        QString name;
        QString state; // "disconnected", "connecting", "connected" or "disconnecting"
    };

    // How a typing run ended: characters typed, cut at the byte limit, cut short by the link.
    struct TypingResult {
        int typed = 0;
        bool truncated = false;
        bool interrupted = false;
    };

    virtual ~AutomationDongleControl() = default;

    // Every dongle seen while scanning, in the controller's order.
    virtual std::vector<Dongle> dongles() const = 0;
    virtual std::optional<QUuid> selectedDongleID() const = 0;
    virtual bool isReady() const = 0;
    virtual void connect(const QUuid& dongle) = 0;
    virtual void disconnect() = 0;
    virtual void releaseAllInputs() = 0;
    // Each answers false, sending nothing, while the dongle is not ready.
    virtual bool sendUSBKeyPress(std::uint8_t keycode, std::uint8_t modifiers) = 0;
    virtual bool sendAutomationMouse(int dx, int dy, int wheel) = 0;
    virtual bool clickAutomationMouse(std::uint8_t button) = 0;
    // Starts typing the text; false when no run started. The completion runs once, on the
    // main thread, and only for a run that started.
    virtual bool typePlainText(const QString& text, std::function<void(TypingResult)> completion) = 0;
};

// Stands in while the application has no dongle controller: nothing discovered, never
// ready, and the input operations do nothing, as the controller does while inactive.
class AbsentDongleControl final : public AutomationDongleControl {
public:
    std::vector<Dongle> dongles() const override { return {}; }
    std::optional<QUuid> selectedDongleID() const override { return std::nullopt; }
    bool isReady() const override { return false; }
    void connect(const QUuid&) override {}
    void disconnect() override {}
    void releaseAllInputs() override {}
    bool sendUSBKeyPress(std::uint8_t, std::uint8_t) override { return false; }
    bool sendAutomationMouse(int, int, int) override { return false; }
    bool clickAutomationMouse(std::uint8_t) override { return false; }
    bool typePlainText(const QString&, std::function<void(TypingResult)>) override { return false; }
};

} // namespace vidmira
