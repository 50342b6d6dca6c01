#pragma once

#include "foundation/PreferencesStore.h"
#include "foundation/PreferredVideoMode.h"
#include "foundation/SettingsTable.h"
#include "foundation/VideoColorMode.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <type_traits>

namespace vidmira {

using FriendlyNames = QMap<QString, QString>;
using EffectValues = QMap<QString, QMap<QString, double>>;

// How a setting's value is handed out and taken in: small values by value, the others by
// reference.
template <typename T>
using SettingValue = std::conditional_t<std::is_scalar_v<T>, T, const T&>;

// The application's settings, one property per row of foundation/SettingsTable.h. Each
// setting is read once at creation; every assignment publishes the value (its change
// signal), then writes it to the store at once, also when it equals the old value. Main
// thread only.
class AppPreferences : public QObject {
    Q_OBJECT
#define VIDMIRA_SETTING_PROPERTY(Type, name, Name, fallback, form) \
    Q_PROPERTY(Type name READ name WRITE set##Name NOTIFY name##Changed)
    VIDMIRA_SETTINGS(VIDMIRA_SETTING_PROPERTY)
#undef VIDMIRA_SETTING_PROPERTY

public:
    // The longest friendly name kept (UTF-16 units); a longer one is cut there.
    static constexpr qsizetype maxFriendlyNameLength = 256;

    // Settings kept in the given store.
    explicit AppPreferences(std::unique_ptr<PreferencesStore> store);

    // The application's instance, made on first use with the user's store. Only the
    // application's composition hands it out; every other part is given its settings.
    static AppPreferences& shared();

    // Makes the shared instance anew on the given store (tests: an in-memory store).
    static void installSharedForTesting(std::unique_ptr<PreferencesStore> store);

    // The store itself, for the keys other parts keep beside the settings
    // ("selectedVideoDeviceID" and its siblings, the watcher's keys, "effectsSeeded.v3").
    PreferencesStore& defaults() { return *defaults_; }

#define VIDMIRA_SETTING_ACCESSORS(Type, name, Name, fallback, form) \
    SettingValue<Type> name() const { return name##_; }              \
    void set##Name(SettingValue<Type> value);
    VIDMIRA_SETTINGS(VIDMIRA_SETTING_ACCESSORS)
#undef VIDMIRA_SETTING_ACCESSORS

    std::optional<PreferredVideoMode> preferredVideoMode(const QString& deviceID) const;
    // Three assignments: drop the device's entry, append the mode, sort by device name.
    void setPreferredVideoMode(const PreferredVideoMode& mode);
    // One assignment, also when the device had no entry.
    void clearPreferredVideoMode(const QString& deviceID);

    std::optional<QString> mirakeyFriendlyName(const QUuid& dongle) const;
    // Trims the name; an empty result removes the dongle's entry.
    void setMirakeyFriendlyName(const QString& name, const QUuid& dongle);

signals:
#define VIDMIRA_SETTING_SIGNAL(Type, name, Name, fallback, form) void name##Changed();
    VIDMIRA_SETTINGS(VIDMIRA_SETTING_SIGNAL)
#undef VIDMIRA_SETTING_SIGNAL

private:
    std::unique_ptr<PreferencesStore> defaults_;
#define VIDMIRA_SETTING_MEMBER(Type, name, Name, fallback, form) Type name##_ = fallback;
    VIDMIRA_SETTINGS(VIDMIRA_SETTING_MEMBER)
#undef VIDMIRA_SETTING_MEMBER
};

} // namespace vidmira
