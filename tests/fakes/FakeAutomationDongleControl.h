#pragma once

#include "automation/AutomationDongleControl.h"

#include <QStringList>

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
};

} // namespace vidmira::tests
