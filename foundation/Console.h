#pragma once

#include "foundation/LogText.h"

#include <QImage>
#include <QStringList>

#include <functional>
#include <optional>
#include <source_location>
#include <string_view>

namespace vidmira {

// The process-wide log: the newest 15 lines, in memory only, for the console overlay and
// for diagnostics. Every subsystem writes through Console::log, which captures the
// caller's file and line itself.
class Console {
public:
    Console() = delete;

    // Any message that LogText can describe: text, numbers, exceptions, error values.
    // The message is turned into text before the log's lock is taken.
    template <typename Message>
    static void log(const Message& message, std::source_location where = std::source_location::current())
    {
        append(logText(message), where.file_name(), static_cast<int>(where.line()));
    }

    // The newest count lines, oldest first; the whole buffer when count is not smaller.
    static QStringList recentLogLines(qsizetype count);

    // True when a line was logged since the last makeImage().
    static bool isDirty();
    // Asks for the overlay to be drawn anew (after a layout change) without a new line.
    static void markDirty();

    // The overlay's pixels: translucent black with the lines in white, newest at the bottom.
    // Clears the dirty flag. Absent only when the image cannot be made.
    static std::optional<QImage> makeImage();

    // Routes the platform layers' reports into this log.
    static void attachPlatformLog();

    // Hands every new line to mirror as well, in log order (under the log's lock, so the
    // mirror must not log). The test bed mirrors to standard error, so black-box tests
    // see the log; the application sets none.
    static void setMirror(std::function<void(const QString& line)> mirror);

    // Empties the log and clears the dirty flag; tests only.
    static void resetForTesting();

private:
    static void append(const QString& message, std::string_view file, int line);
};

} // namespace vidmira
