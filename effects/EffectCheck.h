#pragma once

#include "platform/process/BoundedProcess.h"

#include <QByteArray>
#include <QString>

namespace vidmira {

// What the check of an effect source found. A user's effect is compiled first in a short-
// lived helper process (vidmira-effect-check, installed beside vidmira) on the same GL
// driver, so that a compiler that crashes or grows without bound takes only the helper
// down; the helper then draws one frame of it, so that an effect that takes seconds per
// frame never reaches the renderer.
struct EffectCheckVerdict {
    enum class Kind {
        accepted,
        compileFailure, // description: the compiler's log, or why the check failed
        noEffectMain, // it compiles, but effectMain is missing or not of the contract's form
        tooSlow, // description: how long a frame took
    };
    Kind kind = Kind::accepted;
    QString description;

    bool accepted() const { return kind == Kind::accepted; }
    friend bool operator==(const EffectCheckVerdict&, const EffectCheckVerdict&) = default;
};

// The helper's limits: compiling and drawing together, and its memory.
inline constexpr double effectCheckSeconds = 10.0;
inline constexpr std::int64_t effectCheckMemoryBytes = std::int64_t(1) << 30;
// The frame whose time the helper reckons (from a quarter of it), and how long it may
// take: more than a second for one frame of this size is never usable.
inline constexpr int effectCheckFrameWidth = 1920;
inline constexpr int effectCheckFrameHeight = 1080;
inline constexpr double effectCheckFrameLimitSeconds = 1.0;
// The most of a source the helper takes: packages are at most 1 MiB.
inline constexpr qsizetype effectCheckMaxSourceBytes = 1024 * 1024;

// The lines the helper writes, one JSON object each: "compiled" once the source compiled
// and linked, then the verdict; a verdict alone when it did not compile.
QByteArray effectCheckCompiledLine();
QByteArray effectCheckCompileFailureLine(const QString& log);
QByteArray effectCheckNoEffectMainLine();
QByteArray effectCheckDrawnLine(double seconds);

// The verdict a run of the helper gives: its last line when it wrote one, else how it
// ended (a crash, the time or the memory limit), during the compile or the draw.
EffectCheckVerdict verdictOfEffectCheck(const platform::ProcessRun& run);

// The helper beside the running executable, else beside the installed one.
QString effectCheckProgram();
// Another helper for this process (the test bed, which is not installed).
void useEffectCheckProgram(const QString& path);

// Runs the helper on a source, on the caller's thread, within the limits above; stop
// ends it early. platformName is the windowing platform the helper is to use (the
// application's, so that it gets the same GL driver).
EffectCheckVerdict checkEffectSourceInHelper(const QString& program, const QString& source,
                                             const QString& platformName, const std::atomic<bool>& stop);

} // namespace vidmira
