#include "dongle/MirakeyDevice.h"

#include "foundation/NaturalCompare.h"
#include "platform/algorithm/StableMergeSort.h"

#include <array>
#include <vector>

namespace vidmira {
namespace {

constexpr std::array<std::pair<MirakeyConnectionState, const char*>, 4> stateTexts = {{
    {MirakeyConnectionState::disconnected, "disconnected"},
    {MirakeyConnectionState::connecting, "connecting"},
    {MirakeyConnectionState::connected, "connected"},
    {MirakeyConnectionState::disconnecting, "disconnecting"},
}};

MirakeyDevice* findRow(MirakeyDeviceList& rows, const QUuid& id)
{
    for (auto& row : rows) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

} // namespace

QString rawValue(MirakeyConnectionState state)
{
    for (const auto& [value, text] : stateTexts) {
        if (value == state)
            return QString::fromLatin1(text);
    }
    return {};
}

std::optional<MirakeyConnectionState> mirakeyConnectionState(const QString& text)
{
    for (const auto& [value, name] : stateTexts) {
        if (text == QLatin1String(name))
            return value;
    }
    return std::nullopt;
}

namespace catalogue {

QString fallbackDongleName(const QUuid& id)
{
    return QStringLiteral("Mirakey ") + id.toString(QUuid::WithoutBraces).toUpper().right(4);
}

bool upsert(MirakeyDeviceList& rows, const QUuid& id, const QString& name, MirakeyConnectionState state)
{
    if (auto* row = findRow(rows, id)) {
        MirakeyDevice updated = *row;
        updated.name = name;
        if (row->state == MirakeyConnectionState::disconnected)
            updated.state = state;
        if (updated == *row)
            return false;
        *row = updated;
        return true;
    }
    std::vector<MirakeyDevice> sorted(rows.begin(), rows.end());
    sorted.push_back({id, name, state});
    platform::stableMergeSort(sorted, [](const MirakeyDevice& a, const MirakeyDevice& b) {
        return naturalCompare(a.name, b.name) < 0;
    });
    rows = MirakeyDeviceList(sorted.begin(), sorted.end());
    return true;
}

bool setState(MirakeyDeviceList& rows, const QUuid& id, MirakeyConnectionState state)
{
    auto* row = findRow(rows, id);
    if (!row || row->state == state)
        return false;
    row->state = state;
    return true;
}

const MirakeyDevice* find(const MirakeyDeviceList& rows, const QUuid& id)
{
    for (const auto& row : rows) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

QString displayName(const std::optional<QString>& friendlyName, const MirakeyDeviceList& rows, const QUuid& id)
{
    if (friendlyName)
        return *friendlyName;
    if (const auto* row = find(rows, id))
        return row->name;
    return fallbackDongleName(id);
}

} // namespace catalogue
} // namespace vidmira
