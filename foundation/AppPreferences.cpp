/*
 * Keeps the application's settings in memory and passes each change on to signal observers and to
 * a preferences store. The constructor fills the members from the store, getters answer from
 * memory, and the generated setters publish and persist later changes. Video modes and dongle
 * names are edited as a copy of the whole collection and handed back to those setters, so each
 * edit signals and stores the entire collection.
 */
#include "foundation/AppPreferences.h"

#include "foundation/BoundedText.h"
#include "foundation/NaturalCompare.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/SettingForms.h"

#include <algorithm>

namespace vidmira {
namespace keys = preferenceKeys;
namespace {

std::unique_ptr<AppPreferences>& sharedSlot()
{
    static std::unique_ptr<AppPreferences> instance;
    return instance;
}

// Lookup, insertion and removal share this spelling as the map key; changing its case or braces
// would orphan names stored earlier.
QString canonicalText(const QUuid& dongle)
{
    return dongle.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

AppPreferences& AppPreferences::shared()
{
    auto& slot = sharedSlot();
    if (!slot)
        slot.reset(new AppPreferences(makeUserPreferencesStore()));
    return *slot;
}

void AppPreferences::installSharedForTesting(std::unique_ptr<PreferencesStore> store)
{
    // The new instance is complete before reset() destroys the old one, so references taken
    // earlier from shared() must not be used afterwards.
    sharedSlot().reset(new AppPreferences(std::move(store)));
}

AppPreferences::AppPreferences(std::unique_ptr<PreferencesStore> store)
    : defaults_(std::move(store))
{
// The in-class initializers have already run, so the member passed to load still holds its
// fallback. The assignment bypasses the setter, so loading emits no change signal.
#define VIDMIRA_SETTING_LOAD(Type, name, Name, fallback, form) \
    name##_ = settingForms::form::load(*defaults_, keys::name, name##_);
    VIDMIRA_SETTINGS(VIDMIRA_SETTING_LOAD)
#undef VIDMIRA_SETTING_LOAD
}

// The value and its signal first, so an observer sees the new value before the store has
// it; then the store.
#define VIDMIRA_SETTING_SETTER(Type, name, Name, fallback, form) \
    void AppPreferences::set##Name(SettingValue<Type> value)     \
    {                                                            \
        name##_ = value;                                         \
        emit name##Changed();                                    \
        settingForms::form::store(*defaults_, keys::name, name##_); \
    }
// The store call reads the member again, not the argument: if a directly connected slot sets the
// same setting anew, the outer call also writes the newer value.
VIDMIRA_SETTINGS(VIDMIRA_SETTING_SETTER)
#undef VIDMIRA_SETTING_SETTER

std::optional<PreferredVideoMode> AppPreferences::preferredVideoMode(const QString& deviceID) const
{
    for (const PreferredVideoMode& mode : preferredVideoModes_) {
        if (mode.deviceID == deviceID)
            return mode;
    }
    return std::nullopt;
}

void AppPreferences::setPreferredVideoMode(const PreferredVideoMode& mode)
{
    QList<PreferredVideoMode> modes = preferredVideoModes_;
    modes.removeIf([&](const PreferredVideoMode& m) { return m.deviceID == mode.deviceID; });
    setPreferredVideoModes(modes);
    modes.append(mode);
    setPreferredVideoModes(modes);
    // Stable, so devices whose names compare level keep their order, the new one last. Adding "Cam
    // 2" to ["Cam 10"] publishes ["Cam 10"], ["Cam 10", "Cam 2"], then ["Cam 2", "Cam 10"].
    std::stable_sort(modes.begin(), modes.end(), [](const PreferredVideoMode& a, const PreferredVideoMode& b) {
        return naturalCompare(a.deviceName, b.deviceName) < 0;
    });
    setPreferredVideoModes(modes);
}

void AppPreferences::clearPreferredVideoMode(const QString& deviceID)
{
    QList<PreferredVideoMode> modes = preferredVideoModes_;
    modes.removeIf([&](const PreferredVideoMode& m) { return m.deviceID == deviceID; });
    setPreferredVideoModes(modes);
}

std::optional<QString> AppPreferences::mirakeyFriendlyName(const QUuid& dongle) const
{
    const auto it = mirakeyFriendlyNames_.constFind(canonicalText(dongle));
    if (it == mirakeyFriendlyNames_.cend())
        return std::nullopt;
    return it.value();
}

void AppPreferences::setMirakeyFriendlyName(const QString& name, const QUuid& dongle)
{
    FriendlyNames names = mirakeyFriendlyNames_;
    const QString trimmed = boundedText(name.trimmed(), maxFriendlyNameLength);
    if (trimmed.isEmpty())
        names.remove(canonicalText(dongle));
    else
        names.insert(canonicalText(dongle), trimmed);
    setMirakeyFriendlyNames(names);
}

} // namespace vidmira
