#include "dongle/MirakeyInputReport.h"

#include <algorithm>
#include <limits>

namespace vidmira::mirakey {
namespace {

void appendInt16BigEndian(QByteArray& data, std::int16_t value)
{
    const auto bits = static_cast<std::uint16_t>(value);
    data.append(static_cast<char>(bits >> 8));
    data.append(static_cast<char>(bits & 0xFF));
}

} // namespace

MirakeyInputReport inputReport(std::uint8_t type, std::uint8_t modifiers, std::uint8_t buttons, std::int16_t mouseX,
                               std::int16_t mouseY, std::int16_t wheel, const std::vector<std::uint8_t>& keycodes)
{
    QByteArray data;
    data.reserve(reportSize);
    data.append(static_cast<char>(type));
    data.append(static_cast<char>(modifiers));
    data.append(static_cast<char>(buttons));
    appendInt16BigEndian(data, mouseX);
    appendInt16BigEndian(data, mouseY);
    appendInt16BigEndian(data, wheel);
    for (std::size_t slot = 0; slot < 6; ++slot)
        data.append(static_cast<char>(slot < keycodes.size() ? keycodes[slot] : 0));
    return data;
}

MirakeyInputReport keyboardReleaseReport()
{
    return inputReport(keyboardReport, 0, 0, 0, 0, 0, {});
}

MirakeyInputReport mouseReleaseReport()
{
    return inputReport(mouseReport, 0, 0, 0, 0, 0, {});
}

MirakeyInputReport consumerReleaseReport()
{
    return inputReport(consumerReport, 0, 0, 0, 0, 0, {});
}

MirakeyInputReport pairingTrigger()
{
    return QByteArray(reportSize, '\0');
}

std::int16_t clampToInt16(long long value)
{
    return static_cast<std::int16_t>(std::clamp<long long>(value, std::numeric_limits<std::int16_t>::min(),
                                                           std::numeric_limits<std::int16_t>::max()));
}

} // namespace vidmira::mirakey
