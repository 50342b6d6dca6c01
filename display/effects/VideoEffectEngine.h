#pragma once

#include "effects/VideoEffect.h"
#include "platform/dispatch/Mutex.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace vidmira {

// Where an effect program takes its inputs.
struct EffectProgram {
    unsigned program = 0;
    int source = -1;
    int resolution = -1;
    int videoOrigin = -1;
    int videoSize = -1;
    int time = -1;
    int params = -1;
    int flipY = -1;
};

// Compiles effect sources between the prelude and the epilogue with plain GL calls, so
// compiler messages count lines from the prelude's first line, and keeps one program per
// effect id. A failed compile is remembered with its source text: the same text is not
// compiled or logged again (at one attempt per frame that would stall the render thread
// and flood the log), its message stays readable, and a changed text is tried once.
// program() and the destructor run on the render thread with its context current;
// compileError() may be called from any thread.
class VideoEffectEngine {
public:
    // Nothing, after logging why, when the shared vertex stage cannot be built.
    static std::unique_ptr<VideoEffectEngine> make();
    ~VideoEffectEngine();
    VideoEffectEngine(const VideoEffectEngine&) = delete;
    VideoEffectEngine& operator=(const VideoEffectEngine&) = delete;

    // The effect's program, from the cache or newly linked; nothing when it fails.
    std::optional<EffectProgram> program(const VideoEffect& effect);

    // The message of the effect's last failed compile, until it compiles.
    std::optional<QString> compileError(const QString& effectID) const;

    // Checks a package on the caller's current GL context: nothing when its source
    // compiles and defines effectMain, otherwise the reason for the user.
    static std::optional<QString> validate(const VideoEffect& effect);

private:
    explicit VideoEffectEngine(unsigned vertexShader);
    void recordError(const QString& message, const VideoEffect& effect);

    struct CachedProgram {
        QString source;
        EffectProgram program;
    };

    unsigned vertexShader_ = 0;
    // Taken while the render thread draws a picture.
    mutable threading::Mutex lock_{"VideoEffectEngine.lock", "HostLink.lock VideoWindow.pictureLock"};
    std::map<QString, CachedProgram> pipelineCache_;
    std::map<QString, QString> compileErrors_;
    // The source text whose compile failed, per id.
    std::map<QString, QString> failedSources_;
};

} // namespace vidmira
