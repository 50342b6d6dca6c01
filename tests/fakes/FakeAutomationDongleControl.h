#pragma once

#include "automation/AutomationDongleControl.h"

#include <QStringList>

#include <optional>

namespace vidmira::tests {

class FakeAutomationDongleControl final : public AutomationDongleControl {
public:
    std::vector<Dongle> dongleList;
    std::optional<QUuid> selected;
    bool ready = false;
    QStringList calls;

    std::vector<Dongle> dongles() const override { return dongleList; }
    std::optional<QUuid> selectedDongleID() const override { return selected; }
    bool isReady() const override { return ready; }
    void connect(const QUuid& dongle) override { calls << QStringLiteral("connect ") + dongle.toString(QUuid::WithoutBraces); }
    void disconnect() override { calls << QStringLiteral("disconnect"); }
    void releaseAllInputs() override { calls << QStringLiteral("releaseAllInputs"); }
    bool sendUSBKeyPress(std::uint8_t keycode, std::uint8_t modifiers) override
    {
        calls << QStringLiteral("key %1 %2").arg(keycode, 2, 16, QChar(u'0')).arg(modifiers, 2, 16, QChar(u'0'));
        return ready;
    }
    bool sendAutomationMouse(int dx, int dy, int wheel) override
    {
        calls << QStringLiteral("mouse %1 %2 %3").arg(dx).arg(dy).arg(wheel);
        return ready;
    }
    // How the run typePlainText starts ends, at once; absent: it refuses to start.
    std::optional<TypingResult> typing;
    bool typePlainText(const QString& text, std::function<void(TypingResult)> completion) override
    {
        calls << QStringLiteral("type ") + text;
        if (!typing)
            return false;
        completion(*typing);
        return true;
    }
    bool clickAutomationMouse(std::uint8_t button) override
    {
        calls << QStringLiteral("click %1").arg(button);
        return ready;
    }
};

} // namespace vidmira::tests
