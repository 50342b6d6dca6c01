#pragma once

#include "automation/AutomationDongleControl.h"

namespace vidmira {

class MirakeyController;

// The automation service's view of the application's dongle controller. It only reads the
// controller's published state and hands requests on; the connection is the controller's work.
class MirakeyDongleControl final : public AutomationDongleControl {
public:
    explicit MirakeyDongleControl(MirakeyController& controller);

    std::vector<Dongle> dongles() const override;
    std::optional<QUuid> selectedDongleID() const override;
    bool isReady() const override;
    void connect(const QUuid& dongle) override;
    void disconnect() override;
    void releaseAllInputs() override;
    bool sendUSBKeyPress(std::uint8_t keycode, std::uint8_t modifiers) override;
    bool sendAutomationMouse(int dx, int dy, int wheel) override;
    bool clickAutomationMouse(std::uint8_t button) override;
    bool typePlainText(const QString& text, std::function<void(TypingResult)> completion) override;

private:
    MirakeyController& controller_;
};

} // namespace vidmira
