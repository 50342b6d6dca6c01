#include "foundation/AppPreferences.h"

#include "foundation/BoundedText.h"
#include "foundation/NaturalCompare.h"
#include "foundation/PreferenceCollections.h"
#include "foundation/PreferenceKeys.h"

#include <algorithm>
#include <limits>

namespace vidmira {
namespace keys = preferenceKeys;
namespace {

std::unique_ptr<AppPreferences>& sharedSlot()
{
    static std::unique_ptr<AppPreferences> instance;
    return instance;
}

bool boolOrTrue(const PreferencesStore& store, const char* key)
{
    return store.contains(key) ? store.boolValue(key) : true;
}

int clampedInt(qint64 value)
{
    return static_cast<int>(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A collection is read from data only; anything that does not decode loads empty and
// its bytes stay in the store until the collection is next assigned.
template <typename Collection, typename Decode>
Collection loadCollection(const PreferencesStore& store, const char* key, Decode decode)
{
    if (const auto data = store.dataValue(key)) {
        if (auto decoded = decode(*data))
            return std::move(*decoded);
    }
    return {};
}

void storeData(PreferencesStore& store, const char* key, const std::optional<QByteArray>& data)
{
    if (data)
        store.setData(key, *data);
    else
        store.remove(key);
}

void storeOptional(PreferencesStore& store, const char* key, const std::optional<QString>& value)
{
    if (value && !value->isEmpty())
        store.setString(key, *value);
    else
        store.remove(key);
}

QString canonicalText(const QUuid& dongle)
{
    return dongle.toString(QUuid::WithoutBraces).toUpper();
}

// Sets the field and tells the observers; the caller writes the store afterwards.
template <typename T>
void publish(AppPreferences* self, T& field, const T& value, void (AppPreferences::*changed)())
{
    field = value;
    emit(self->*changed)();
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
    sharedSlot().reset(new AppPreferences(std::move(store)));
}

AppPreferences::AppPreferences(std::unique_ptr<PreferencesStore> store)
    : defaults_(std::move(store))
{
    const PreferencesStore& d = *defaults_;
    if (const auto raw = d.stringValue(keys::videoColorMode))
        videoColorMode_ = videoColorModeFromRawValue(*raw).value_or(VideoColorMode::automatic);
    sharpeningStrength_ = d.contains(keys::sharpeningStrength) ? clampedInt(d.integerValue(keys::sharpeningStrength)) : 0;
    metalFXEnabled_ = d.boolValue(keys::metalFXEnabled);
    metricsOverlayEnabled_ = d.boolValue(keys::metricsOverlayEnabled);
    consoleOverlayEnabled_ = d.boolValue(keys::consoleOverlayEnabled);
    showHiddenAudioDevices_ = d.boolValue(keys::showHiddenAudioDevices);
    showAllVideoFrameRates_ = d.boolValue(keys::showAllVideoFrameRates);
    alwaysUseBestVideoMode_ = d.boolValue(keys::alwaysUseBestVideoMode);
    preferredVideoModes_ = loadCollection<QList<PreferredVideoMode>>(d, keys::preferredVideoModes, decodePreferredVideoModes);
    selectedAudioDeviceUID_ = d.stringValue(keys::selectedAudioDeviceUID);
    audioEnabled_ = d.boolValue(keys::audioEnabled);
    automationReadAccessEnabled_ = boolOrTrue(d, keys::automationReadAccessEnabled);
    automationControlEnabled_ = d.boolValue(keys::automationControlEnabled);
    automationShowsActivity_ = boolOrTrue(d, keys::automationShowsActivity);
    mirakeyFriendlyNames_ = loadCollection<FriendlyNames>(d, keys::mirakeyFriendlyNames, decodeStringMap);
    effectsEnabled_ = d.boolValue(keys::effectsEnabled);
    selectedEffectID_ = d.stringValue(keys::selectedEffectID).value_or(QStringLiteral("none"));
    selectedPresetName_ = d.stringValue(keys::selectedPresetName);
    effectValues_ = loadCollection<EffectValues>(d, keys::effectValues, decodeEffectValues);
}

void AppPreferences::setVideoColorMode(VideoColorMode value)
{
    publish(this, videoColorMode_, value, &AppPreferences::videoColorModeChanged);
    defaults_->setString(keys::videoColorMode, rawValue(value));
}

void AppPreferences::setSharpeningStrength(int value)
{
    publish(this, sharpeningStrength_, value, &AppPreferences::sharpeningStrengthChanged);
    defaults_->setInteger(keys::sharpeningStrength, value);
}

void AppPreferences::setMetalFXEnabled(bool value)
{
    publish(this, metalFXEnabled_, value, &AppPreferences::metalFXEnabledChanged);
    defaults_->setBool(keys::metalFXEnabled, value);
}

void AppPreferences::setMetricsOverlayEnabled(bool value)
{
    publish(this, metricsOverlayEnabled_, value, &AppPreferences::metricsOverlayEnabledChanged);
    defaults_->setBool(keys::metricsOverlayEnabled, value);
}

void AppPreferences::setConsoleOverlayEnabled(bool value)
{
    publish(this, consoleOverlayEnabled_, value, &AppPreferences::consoleOverlayEnabledChanged);
    defaults_->setBool(keys::consoleOverlayEnabled, value);
}

void AppPreferences::setShowHiddenAudioDevices(bool value)
{
    publish(this, showHiddenAudioDevices_, value, &AppPreferences::showHiddenAudioDevicesChanged);
    defaults_->setBool(keys::showHiddenAudioDevices, value);
}

void AppPreferences::setShowAllVideoFrameRates(bool value)
{
    publish(this, showAllVideoFrameRates_, value, &AppPreferences::showAllVideoFrameRatesChanged);
    defaults_->setBool(keys::showAllVideoFrameRates, value);
}

void AppPreferences::setAlwaysUseBestVideoMode(bool value)
{
    publish(this, alwaysUseBestVideoMode_, value, &AppPreferences::alwaysUseBestVideoModeChanged);
    defaults_->setBool(keys::alwaysUseBestVideoMode, value);
}

void AppPreferences::setPreferredVideoModes(const QList<PreferredVideoMode>& value)
{
    publish(this, preferredVideoModes_, value, &AppPreferences::preferredVideoModesChanged);
    storeData(*defaults_, keys::preferredVideoModes, encodePreferredVideoModes(preferredVideoModes_));
}

void AppPreferences::setSelectedAudioDeviceUID(const std::optional<QString>& value)
{
    publish(this, selectedAudioDeviceUID_, value, &AppPreferences::selectedAudioDeviceUIDChanged);
    storeOptional(*defaults_, keys::selectedAudioDeviceUID, value);
}

void AppPreferences::setAudioEnabled(bool value)
{
    publish(this, audioEnabled_, value, &AppPreferences::audioEnabledChanged);
    defaults_->setBool(keys::audioEnabled, value);
}

void AppPreferences::setAutomationReadAccessEnabled(bool value)
{
    publish(this, automationReadAccessEnabled_, value, &AppPreferences::automationReadAccessEnabledChanged);
    defaults_->setBool(keys::automationReadAccessEnabled, value);
}

void AppPreferences::setAutomationControlEnabled(bool value)
{
    publish(this, automationControlEnabled_, value, &AppPreferences::automationControlEnabledChanged);
    defaults_->setBool(keys::automationControlEnabled, value);
}

void AppPreferences::setAutomationShowsActivity(bool value)
{
    publish(this, automationShowsActivity_, value, &AppPreferences::automationShowsActivityChanged);
    defaults_->setBool(keys::automationShowsActivity, value);
}

void AppPreferences::setMirakeyFriendlyNames(const FriendlyNames& value)
{
    publish(this, mirakeyFriendlyNames_, value, &AppPreferences::mirakeyFriendlyNamesChanged);
    // The store gets trimmed names and none that are blank; the map in memory stays as set.
    FriendlyNames stored;
    for (auto it = mirakeyFriendlyNames_.cbegin(); it != mirakeyFriendlyNames_.cend(); ++it) {
        const QString name = it.value().trimmed();
        if (!name.isEmpty())
            stored.insert(it.key(), name);
    }
    storeData(*defaults_, keys::mirakeyFriendlyNames, encodeStringMap(stored));
}

void AppPreferences::setEffectsEnabled(bool value)
{
    publish(this, effectsEnabled_, value, &AppPreferences::effectsEnabledChanged);
    defaults_->setBool(keys::effectsEnabled, value);
}

void AppPreferences::setSelectedEffectID(const QString& value)
{
    publish(this, selectedEffectID_, value, &AppPreferences::selectedEffectIDChanged);
    defaults_->setString(keys::selectedEffectID, value);
}

void AppPreferences::setSelectedPresetName(const std::optional<QString>& value)
{
    publish(this, selectedPresetName_, value, &AppPreferences::selectedPresetNameChanged);
    storeOptional(*defaults_, keys::selectedPresetName, value);
}

void AppPreferences::setEffectValues(const EffectValues& value)
{
    publish(this, effectValues_, value, &AppPreferences::effectValuesChanged);
    storeData(*defaults_, keys::effectValues, encodeEffectValues(effectValues_));
}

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
