/*
 * Keeps a table of named status values and renders it as sorted text lines or an overlay image.
 * set() and remove() change the table and raise the dirty flag, and makeImage() lowers it as it
 * takes its snapshot. Noisy entries pass an extra time check in set(), backed by a second map
 * under the same key. One lock guards all of this, and drawing happens outside it.
 */
#include "foundation/Metrics.h"

#include "foundation/OverlayImage.h"
#include "platform/time/Clock.h"
#include "platform/dispatch/Mutex.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace vidmira {
namespace {

constexpr qsizetype nameColumn = 30;
constexpr double noisyInterval = 1.0;
constexpr OverlayLayout metricsLayout{.fontPixelSize = 32, .lineGap = 8, .margin = 16};

struct MetricsState {
    // Counted from under any lock; under this one only the clock is read.
    threading::Mutex lock{"Metrics.lock", threading::underAnyLock};
    std::map<QString, Metric> table;
    // Monotonic time of each noisy key's last stored change: setting the wall clock back
    // must not hold a noisy row still.
    std::map<QString, double> lastNoisyUpdate;
    bool dirty = false;
};

MetricsState& state()
{
    static MetricsState instance;
    return instance;
}

QString keyOf(const QString& category, const QString& name)
{
    return category + u'_' + name;
}

// Moves UTF-16 units so that comparing them orders by code point: surrogates (characters
// above U+FFFF) go after U+E000..U+FFFF instead of before.
char16_t inCodePointOrder(char16_t unit)
{
    if (unit >= 0xE000)
        return static_cast<char16_t>(unit - 0x800);
    if (unit >= 0xD800)
        return static_cast<char16_t>(unit + 0x2000);
    return unit;
}

bool lessByCodePoint(const QString& a, const QString& b)
{
    return std::lexicographical_compare(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](QChar x, QChar y) {
        return inCodePointOrder(x.unicode()) < inCodePointOrder(y.unicode());
    });
}

// Caller holds the lock.
QStringList formattedLines(const MetricsState& s)
{
    // Pointers into the map stay valid because the caller's lock keeps entries from being erased
    // meanwhile.
    std::vector<const Metric*> entries;
    entries.reserve(s.table.size());
    for (const auto& [key, metric] : s.table)
        entries.push_back(&metric);
    // The map's own order will not do, as it compares joined keys: "A B_x" precedes "A_x" there,
    // though category "A" belongs before "A B".
    std::stable_sort(entries.begin(), entries.end(), [](const Metric* a, const Metric* b) {
        if (a->category != b->category)
            return lessByCodePoint(a->category, b->category);
        return lessByCodePoint(a->name, b->name);
    });
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(entries.size()));
    for (const Metric* m : entries) {
        // The column includes the colon and is cut to fit: a name of 29 units just fits, one of 30
        // loses its colon, and a longer one is shortened too.
        const QString label = (m->name + u':').leftJustified(nameColumn, u' ', true);
        lines.append(u'[' + m->category + QStringLiteral("] ") + label + m->value);
    }
    return lines;
}

} // namespace

void Metrics::set(const QString& category, const QString& name, const QString& value, bool noisy)
{
    const QString key = keyOf(category, name);
    Metric metric{category, name, value, noisy};
    MetricsState& s = state();
    std::lock_guard guard(s.lock);
    // An unchanged entry leaves before the noisy check, so repeating a value neither restarts its
    // interval nor causes a redraw.
    const auto existing = s.table.find(key);
    if (existing != s.table.end() && existing->second == metric)
        return;
    if (noisy) {
        const double now = platform::processClock().uptime();
        const auto last = s.lastNoisyUpdate.find(key);
        // A change that comes too soon is dropped, not postponed: after one stored at 10.0 s, a
        // change at 10.6 s is lost and one at 11.0 s is accepted. The caller must set again for a
        // later value to show.
        if (last != s.lastNoisyUpdate.end() && now - last->second < noisyInterval)
            return;
        s.lastNoisyUpdate[key] = now;
    }
    s.table.insert_or_assign(key, std::move(metric));
    s.dirty = true;
}

void Metrics::remove(const QString& category, const QString& name)
{
    const QString key = keyOf(category, name);
    MetricsState& s = state();
    std::lock_guard guard(s.lock);
    s.table.erase(key);
    // Forgetting the stamp lets a noisy entry that is added again appear at once.
    s.lastNoisyUpdate.erase(key);
    s.dirty = true;
}

QStringList Metrics::formattedMetrics()
{
    MetricsState& s = state();
    std::lock_guard guard(s.lock);
    return formattedLines(s);
}

bool Metrics::isDirty()
{
    MetricsState& s = state();
    std::lock_guard guard(s.lock);
    return s.dirty;
}

std::optional<QImage> Metrics::makeImage()
{
    QStringList lines;
    {
        MetricsState& s = state();
        std::lock_guard guard(s.lock);
        lines = formattedLines(s);
        s.dirty = false;
    }
    if (lines.isEmpty())
        return std::nullopt;
    return drawOverlayImage(lines, metricsLayout);
}

void Metrics::resetForTesting()
{
    MetricsState& s = state();
    std::lock_guard guard(s.lock);
    s.table.clear();
    s.lastNoisyUpdate.clear();
    s.dirty = false;
}

} // namespace vidmira
