#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

namespace vidmira {

struct Metric {
    QString category;
    QString name;
    QString value;
    bool noisy = false;

    friend bool operator==(const Metric&, const Metric&) = default;
};

// The process-wide status table keyed by category and name, shown as an overlay and in
// diagnostics. A noisy entry changes at most once per second of the monotonic clock.
class Metrics {
public:
    Metrics() = delete;

    static void set(const QString& category, const QString& name, const QString& value, bool noisy);
    static void remove(const QString& category, const QString& name);

    // "[category] name:<padding to 30 UTF-16 units>value", sorted by category, then name.
    static QStringList formattedMetrics();

    // True when the table changed since the last makeImage().
    static bool isDirty();

    // The overlay's pixels; absent for an empty table. Clears the dirty flag in every case.
    static std::optional<QImage> makeImage();

    // Empties the table and its noisy time stamps; tests only.
    static void resetForTesting();
};

} // namespace vidmira
