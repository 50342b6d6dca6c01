#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

namespace vidmira {

// The connection state of one dongle row, with the texts automation reports it by.
enum class MirakeyConnectionState { disconnected, connecting, connected, disconnecting };

QString rawValue(MirakeyConnectionState state);
// Exactly the four texts, letter case included; none for any other.
std::optional<MirakeyConnectionState> mirakeyConnectionState(const QString& rawValue);

// One dongle found by scanning: its identity, the name recorded when it was last found and
// its connection state.
struct MirakeyDevice {
    QUuid id;
    QString name;
    MirakeyConnectionState state = MirakeyConnectionState::disconnected;

    bool operator==(const MirakeyDevice&) const = default;
};

using MirakeyDeviceList = QList<MirakeyDevice>;

// The rules of the dongle list. Each acts on the first row with the id.
namespace catalogue {

// "Mirakey " and the last four characters of the upper-case identifier text.
QString fallbackDongleName(const QUuid& id);

// A new id is appended and the list sorted again by name (as a file browser orders names;
// equal names keep their order, so the newest comes last among them). A known id takes the
// new name, and the new state only while it is disconnected; it keeps its place. Returns
// whether the list changed.
bool upsert(MirakeyDeviceList& rows, const QUuid& id, const QString& name, MirakeyConnectionState state);

// Returns whether a row changed; an unknown id or an equal state changes nothing.
bool setState(MirakeyDeviceList& rows, const QUuid& id, MirakeyConnectionState state);

const MirakeyDevice* find(const MirakeyDeviceList& rows, const QUuid& id);

// The user's friendly name, else the row's name, else the fallback name.
QString displayName(const std::optional<QString>& friendlyName, const MirakeyDeviceList& rows, const QUuid& id);

} // namespace catalogue
} // namespace vidmira

Q_DECLARE_METATYPE(vidmira::MirakeyDevice)
