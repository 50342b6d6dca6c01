#include "automation/MirakeyDongleControl.h"

#include "dongle/MirakeyController.h"

namespace vidmira {

MirakeyDongleControl::MirakeyDongleControl(MirakeyController& controller)
    : controller_(controller)
{
}

std::vector<AutomationDongleControl::Dongle> MirakeyDongleControl::dongles() const
{
    std::vector<Dongle> list;
    const auto& rows = controller_.dongles();
    list.reserve(static_cast<std::size_t>(rows.size()));
    for (const auto& row : rows)
        list.push_back({row.id, row.name, rawValue(row.state)});
    return list;
}

std::optional<QUuid> MirakeyDongleControl::selectedDongleID() const
{
    return controller_.selectedDongleID();
}

bool MirakeyDongleControl::isReady() const
{
    return controller_.isReady();
}

void MirakeyDongleControl::connect(const QUuid& dongle)
{
    controller_.connectTo(dongle);
}

void MirakeyDongleControl::disconnect()
{
    controller_.disconnect();
}

void MirakeyDongleControl::releaseAllInputs()
{
    controller_.releaseAllInputs();
}

bool MirakeyDongleControl::sendUSBKeyPress(std::uint8_t keycode, std::uint8_t modifiers)
{
    return controller_.sendUSBKeyPress(keycode, modifiers);
}

bool MirakeyDongleControl::sendAutomationMouse(int dx, int dy, int wheel)
{
    return controller_.sendAutomationMouse(dx, dy, wheel);
}

bool MirakeyDongleControl::clickAutomationMouse(std::uint8_t button)
{
    return controller_.clickAutomationMouse(button);
}

bool MirakeyDongleControl::typePlainText(const QString& text, std::function<void(TypingResult)> completion)
{
    return controller_.typePlainText(text, [completion = std::move(completion)](const MirakeyTypingResult& result) {
        completion({result.typed, result.truncated, result.interrupted});
    });
}

} // namespace vidmira
