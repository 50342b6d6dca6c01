#pragma once

#include "foundation/PreferencesStore.h"

#include <QStringList>

namespace vidmira::testing {

// An in-memory store that also lists the key of every write and removal, in order.
class RecordingPreferencesStore final : public PreferencesStore {
public:
    RecordingPreferencesStore()
        : inner_(makeMemoryPreferencesStore())
    {
    }

    bool contains(const QString& key) const override { return inner_->contains(key); }
    QVariant value(const QString& key) const override { return inner_->value(key); }
    void setValue(const QString& key, const QVariant& value) override
    {
        writes.append(key);
        inner_->setValue(key, value);
    }
    void remove(const QString& key) override
    {
        writes.append(key);
        inner_->remove(key);
    }

    qsizetype writesOf(const QString& key) const { return writes.count(key); }

    QStringList writes;

private:
    std::unique_ptr<PreferencesStore> inner_;
};

} // namespace vidmira::testing
