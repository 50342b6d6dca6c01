#pragma once

#include "foundation/PreferencesStore.h"
#include "foundation/PreferredVideoMode.h"
#include "foundation/VideoColorMode.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace vidmira::settingForms {

// How each kind of setting is kept in the store. load gives the stored value, or
// fallback (the setting's default) when the store has none; store writes the value under
// the key, or removes the key where the value has no stored form.

// A Boolean, read by the store's Boolean rules.
struct FlagForm {
    static bool load(const PreferencesStore& store, const char* key, bool fallback);
    static void store(PreferencesStore& store, const char* key, bool value);
};

// An integer, read by the store's integer rules and kept to the range of int.
struct IntegerForm {
    static int load(const PreferencesStore& store, const char* key, int fallback);
    static void store(PreferencesStore& store, const char* key, int value);
};

// A text.
struct TextForm {
    static QString load(const PreferencesStore& store, const char* key, const QString& fallback);
    static void store(PreferencesStore& store, const char* key, const QString& value);
};

// A text that may be absent; an absent or empty one removes the key.
struct OptionalTextForm {
    static std::optional<QString> load(const PreferencesStore& store, const char* key,
                                       const std::optional<QString>& fallback);
    static void store(PreferencesStore& store, const char* key, const std::optional<QString>& value);
};

// The colour mode's raw text; a text that names no mode reads as the fallback.
struct ColorModeForm {
    static VideoColorMode load(const PreferencesStore& store, const char* key, VideoColorMode fallback);
    static void store(PreferencesStore& store, const char* key, VideoColorMode value);
};

// The collections are JSON data, read from data only; what does not decode loads as the
// fallback and its bytes stay in the store until the collection is next assigned. A value
// that cannot be encoded removes the key.
struct VideoModeListForm {
    static QList<PreferredVideoMode> load(const PreferencesStore& store, const char* key,
                                          const QList<PreferredVideoMode>& fallback);
    static void store(PreferencesStore& store, const char* key, const QList<PreferredVideoMode>& value);
};

// The dongle names; the store gets them trimmed and none that is blank.
struct FriendlyNamesForm {
    static QMap<QString, QString> load(const PreferencesStore& store, const char* key,
                                       const QMap<QString, QString>& fallback);
    static void store(PreferencesStore& store, const char* key, const QMap<QString, QString>& value);
};

struct EffectValuesForm {
    static QMap<QString, QMap<QString, double>> load(const PreferencesStore& store, const char* key,
                                                     const QMap<QString, QMap<QString, double>>& fallback);
    static void store(PreferencesStore& store, const char* key, const QMap<QString, QMap<QString, double>>& value);
};

} // namespace vidmira::settingForms
