#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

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
// owner-only (mode 0600), since it holds the watcher's webhook address.
std::unique_ptr<PreferencesStore> makeUserPreferencesStore();

// "<config folder>/<application identifier>.ini", the file the user's store keeps.
QString userPreferencesFilePath();

// A store that lives in memory only, for tests.
std::unique_ptr<PreferencesStore> makeMemoryPreferencesStore();

} // namespace vidmira
