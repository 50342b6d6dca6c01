/*
 * Moves each kind of setting between its C++ type and the typed readers and setters of
 * PreferencesStore. Simple kinds convert directly, while collections pass through JSON encoders
 * and decoders and are kept as data. Loading never changes the store, so a fallback is returned
 * without being saved. The forms hold no state of their own; key and fallback come from the caller
 * each time.
 */
#include "foundation/SettingForms.h"

#include "foundation/PreferenceCollections.h"

#include <algorithm>
#include <limits>

namespace vidmira::settingForms {
namespace {

// A plain cast would keep only the low bits; here 3000000000 becomes 2147483647.
int clampedInt(qint64 value)
{
    return static_cast<int>(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The fallback serves both for a key without data and for data that decode refuses. A stored empty
// collection decodes well and is returned as empty, so it overrides a default that is not.
template <typename Collection, typename Decode>
Collection loadCollection(const PreferencesStore& store, const char* key, const Collection& fallback, Decode decode)
{
    if (const auto data = store.dataValue(key)) {
        if (auto decoded = decode(*data))
            return std::move(*decoded);
    }
    return fallback;
}

// An absent encoding removes the key, so the next load gives the fallback instead of an older
// collection that no longer matches what was assigned.
void storeData(PreferencesStore& store, const char* key, const std::optional<QByteArray>& data)
{
    if (data)
        store.setData(key, *data);
    else
        store.remove(key);
}

} // namespace

// contains is asked first because boolValue cannot tell an absent key from a stored false. Without
// it a setting whose default is true would load as false in a new store.
bool FlagForm::load(const PreferencesStore& store, const char* key, bool fallback)
{
    return store.contains(key) ? store.boolValue(key) : fallback;
}

void FlagForm::store(PreferencesStore& store, const char* key, bool value)
{
    store.setBool(key, value);
}

int IntegerForm::load(const PreferencesStore& store, const char* key, int fallback)
{
    // As with flags, 0 from integerValue could also mean an absent key. A key that exists with an
    // unreadable text therefore loads as 0, not as the fallback.
    return store.contains(key) ? clampedInt(store.integerValue(key)) : fallback;
}

void IntegerForm::store(PreferencesStore& store, const char* key, int value)
{
    store.setInteger(key, value);
}

QString TextForm::load(const PreferencesStore& store, const char* key, const QString& fallback)
{
    // No contains is needed, as stringValue itself tells absence. A stored empty text is a value
    // and is returned as such.
    return store.stringValue(key).value_or(fallback);
}

void TextForm::store(PreferencesStore& store, const char* key, const QString& value)
{
    store.setString(key, value);
}

std::optional<QString> OptionalTextForm::load(const PreferencesStore& store, const char* key,
                                              const std::optional<QString>& fallback)
{
    // An empty text that is already in the store is returned as present; only store turns empty
    // into absent.
    if (auto text = store.stringValue(key))
        return text;
    return fallback;
}

void OptionalTextForm::store(PreferencesStore& store, const char* key, const std::optional<QString>& value)
{
    if (value && !value->isEmpty())
        store.setString(key, *value);
    else
        store.remove(key);
}

VideoColorMode ColorModeForm::load(const PreferencesStore& store, const char* key, VideoColorMode fallback)
{
    if (const auto raw = store.stringValue(key))
        return videoColorModeFromRawValue(*raw).value_or(fallback);
    return fallback;
}

void ColorModeForm::store(PreferencesStore& store, const char* key, VideoColorMode value)
{
    store.setString(key, rawValue(value));
}

QList<PreferredVideoMode> VideoModeListForm::load(const PreferencesStore& store, const char* key,
                                                  const QList<PreferredVideoMode>& fallback)
{
    return loadCollection(store, key, fallback, decodePreferredVideoModes);
}

void VideoModeListForm::store(PreferencesStore& store, const char* key, const QList<PreferredVideoMode>& value)
{
    // A single mode with a non-finite frame rate fails the encoding and so removes the key for all
    // modes.
    storeData(store, key, encodePreferredVideoModes(value));
}

QMap<QString, QString> FriendlyNamesForm::load(const PreferencesStore& store, const char* key,
                                               const QMap<QString, QString>& fallback)
{
    return loadCollection(store, key, fallback, decodeStringMap);
}

void FriendlyNamesForm::store(PreferencesStore& store, const char* key, const QMap<QString, QString>& value)
{
    // A filtered copy is encoded and the caller's map stays as it is: " Den " is stored as "Den",
    // and a name of blanks only is left out. The keys are not trimmed.
    QMap<QString, QString> stored;
    for (auto it = value.cbegin(); it != value.cend(); ++it) {
        const QString name = it.value().trimmed();
        if (!name.isEmpty())
            stored.insert(it.key(), name);
    }
    storeData(store, key, encodeStringMap(stored));
}

QMap<QString, QMap<QString, double>> EffectValuesForm::load(const PreferencesStore& store, const char* key,
                                                            const QMap<QString, QMap<QString, double>>& fallback)
{
    return loadCollection(store, key, fallback, decodeEffectValues);
}

void EffectValuesForm::store(PreferencesStore& store, const char* key, const QMap<QString, QMap<QString, double>>& value)
{
    // Encoding is all or nothing, so one non-finite number removes the stored values of every
    // effect.
    storeData(store, key, encodeEffectValues(value));
}

} // namespace vidmira::settingForms
