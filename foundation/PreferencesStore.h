#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace vidmira {

// The user-defaults domain: one flat map of keys to values. The typed readers follow the
// user-defaults rules: a Boolean or integer reading of a value of another kind converts
// where it can (numbers, "YES"/"true"/"1" texts) and gives false or 0 otherwise; a string
// reading of a number gives its text; data is only ever read from data.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    virtual bool contains(const QString& key) const = 0;
    virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    // Returns once every change made so far has reached the store's file, or after a few
    // seconds when it cannot; a store without a file returns at once.
    virtual void flush() {}

    bool boolValue(const QString& key) const;
    qint64 integerValue(const QString& key) const;
    double doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;

    void setBool(const QString& key, bool value) { setValue(key, value); }
    void setInteger(const QString& key, qint64 value) { setValue(key, value); }
    void setDouble(const QString& key, double value) { setValue(key, value); }
    void setString(const QString& key, const QString& value) { setValue(key, value); }
    void setData(const QString& key, const QByteArray& value) { setValue(key, value); }
};

// The application's store: one INI file in the user's configuration folder
// ($XDG_CONFIG_HOME, else ~/.config), named after the application identifier and created
// owner-only (mode 0600), since it holds the watcher's webhook address. The values live
// in memory; changes reach the file on a thread of the store's own ("Preferences.write"),
// so no caller waits for the disk. A file that is not a regular file of this user (a link,
// a FIFO, a device, another user's) or is larger than 1 MiB is not read and never written:
// the defaults are used and a log line says why.
std::unique_ptr<PreferencesStore> makeUserPreferencesStore();

// The same on a given file, writing it with writeFile (tests).
using PreferencesFileWriter = std::function<std::optional<QString>(const QString& path, const QVariantMap& values)>;
std::unique_ptr<PreferencesStore> makeUserPreferencesStore(const QString& file, PreferencesFileWriter writeFile);

// "<config folder>/<application identifier>.ini", the file the user's store keeps.
QString userPreferencesFilePath();

// A store that lives in memory only, for tests.
std::unique_ptr<PreferencesStore> makeMemoryPreferencesStore();

} // namespace vidmira
