#include "foundation/PreferencesStore.h"

#include <QMap>

namespace vidmira {
namespace {

// Keeps each value with its own kind, as the real store does.
class MemoryPreferencesStore final : public PreferencesStore {
public:
    bool contains(const QString& key) const override { return values_.contains(key); }
    QVariant value(const QString& key) const override { return values_.value(key); }
    void setValue(const QString& key, const QVariant& value) override { values_.insert(key, value); }
    void remove(const QString& key) override { values_.remove(key); }

private:
    QMap<QString, QVariant> values_;
};

} // namespace

std::unique_ptr<PreferencesStore> makeMemoryPreferencesStore()
{
    return std::make_unique<MemoryPreferencesStore>();
}

} // namespace vidmira
