/*
 * Keeps a short, bounded log in one process-wide state object and draws it as an overlay. Messages
 * from Console::log and from the platform sink meet in append(), which stamps, stores and mirrors
 * each line under the lock. Readers copy the lines out under the same lock, and the dirty flag
 * tells a caller whether the last drawn image is out of date.
 */
#include "foundation/Console.h"

#include "foundation/OverlayImage.h"
#include "platform/log/PlatformLog.h"
#include "platform/time/Clock.h"
#include "platform/dispatch/Mutex.h"

#include <chrono>
#include <ctime>
#include <functional>
#include <mutex>

namespace vidmira {
namespace {

constexpr qsizetype maxLines = 15;
constexpr OverlayLayout consoleLayout{.fontPixelSize = 24, .lineGap = 5, .margin = 10};

struct ConsoleState {
    // Lines are logged from under any lock; under this one only the clock is read.
    threading::Mutex lock{"Console.lock", threading::underAnyLock};
    QStringList lines;
    bool dirty = false;
    std::function<void(const QString&)> mirror;
};

// Built on first use, with initialization that is thread-safe by the language, so logging also
// works while other static objects are still being constructed.
ConsoleState& state()
{
    static ConsoleState instance;
    return instance;
}

// The last path component: the source file's own name.
std::string_view fileName(std::string_view path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Writes from the last digit back, padding with zeros: 7 at width 2 gives "07". Digits beyond the
// width are lost, and out ends just past the field.
void appendDigits(char*& out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out += width;
}

// "HH:mm:ss.SSS" of the wall clock in local time, built from ASCII digits so that no
// locale can change it.
QString timestamp(std::chrono::system_clock::time_point now)
{
    using namespace std::chrono;
    // Rounding down, not toward zero, keeps the milliseconds within 0 to 999 even before the
    // epoch: -1 ms becomes second -1 and 999 ms.
    const auto millisSinceEpoch = floor<milliseconds>(now.time_since_epoch());
    const auto wholeSeconds = floor<seconds>(millisSinceEpoch);
    const std::time_t seconds = static_cast<std::time_t>(wholeSeconds.count());
    std::tm local{};
    localtime_r(&seconds, &local);
    const int millis = static_cast<int>((millisSinceEpoch - wholeSeconds).count());

    // Exactly 2+1+2+1+2+1+3 characters with no terminator, hence the explicit length below.
    char text[12];
    char* out = text;
    appendDigits(out, local.tm_hour, 2);
    *out++ = ':';
    appendDigits(out, local.tm_min, 2);
    *out++ = ':';
    appendDigits(out, local.tm_sec, 2);
    *out++ = '.';
    appendDigits(out, millis, 3);
    return QString::fromLatin1(text, out - text);
}

} // namespace

void Console::append(const QString& message, std::string_view file, int line)
{
    // Everything but the time stamp is put together before locking, to keep the locked part short.
    const QString rest = QStringLiteral("] [") + QString::fromUtf8(fileName(file)) + u':'
        + QString::number(line) + QStringLiteral("] ") + message;
    ConsoleState& s = state();
    std::lock_guard guard(s.lock);
    // The time is read under the lock, so the lines stay in the order of their stamps.
    s.lines.append(u'[' + timestamp(platform::processClock().wallNow()) + rest);
    s.dirty = true;
    if (s.mirror)
        s.mirror(s.lines.constLast());
    while (s.lines.size() > maxLines)
        s.lines.removeFirst();
}

QStringList Console::recentLogLines(qsizetype count)
{
    ConsoleState& s = state();
    std::lock_guard guard(s.lock);
    // Tested first, so the subtraction below cannot go negative: with 15 lines, a count of 5
    // starts at index 10.
    if (count >= s.lines.size())
        return s.lines;
    if (count <= 0)
        return {};
    return s.lines.mid(s.lines.size() - count);
}

bool Console::isDirty()
{
    ConsoleState& s = state();
    std::lock_guard guard(s.lock);
    return s.dirty;
}

void Console::markDirty()
{
    ConsoleState& s = state();
    std::lock_guard guard(s.lock);
    s.dirty = true;
}

std::optional<QImage> Console::makeImage()
{
    QStringList lines;
    {
        ConsoleState& s = state();
        std::lock_guard guard(s.lock);
        lines = s.lines;
        // Cleared together with the copy. A line logged while the image is being drawn sets the
        // flag again and is not missed.
        s.dirty = false;
    }
    return drawOverlayImage(lines, consoleLayout);
}

void Console::attachPlatformLog()
{
    platform::setLogSink([](const std::string& message, std::string_view file, int line) {
        append(QString::fromStdString(message), file, line);
    });
}

void Console::setMirror(std::function<void(const QString& line)> mirror)
{
    ConsoleState& s = state();
    std::lock_guard guard(s.lock);
    // Since append() calls the mirror under this lock, no thread is still inside the old one once
    // it is replaced. An empty function turns mirroring off.
    s.mirror = std::move(mirror);
}

void Console::resetForTesting()
{
    ConsoleState& s = state();
    std::lock_guard guard(s.lock);
    s.lines.clear();
    s.dirty = false;
}

} // namespace vidmira
