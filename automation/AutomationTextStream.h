#pragma once

#include "automation/AutomationRecords.h"
#include "automation/AutomationTextLines.h"
#include "frames/FrameSnapshot.h"
#include "platform/recognition/TextRecognizer.h"
#include "platform/time/MainTimer.h"

#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vidmira {

// The automation text stream: a loop on the main thread that recognises the screen's
// text every few seconds and gathers each new distinct line until a client collects it.
// It stops when asked, when the read switch is found off, or when nobody polled for the
// idle limit (on the monotonic clock, so a wall clock set back cannot stretch it).
// A stopped stream keeps its lines until the next start.
class AutomationTextStream {
public:
    struct Hooks {
        // The latest frame, cropped to the capture area when asked; absent without one.
        std::function<std::optional<FrameSnapshot>(bool applyingCaptureArea)> snapshot;
        // Recognises an image; done runs once, on any thread, with the lines joined by
        // line feeds ("" when there are none, recognition failed or it was cancelled).
        // Answers the request, which the stream cancels when it gives up on it.
        std::function<platform::RecognitionRequestPtr(const QImage& image, std::function<void(QString text)> done)>
            recognize;
        std::function<bool()> readAccessEnabled;
        // The owner's stop: the loop calls it when it ends the stream itself.
        std::function<void()> stop;
    };

    static constexpr double sampleInterval = 2.0;
    static constexpr double refreshInterval = 10.0;
    static constexpr double idleTimeout = 90.0;
    // A recognition that does not answer within this is given up and cancelled, so that a
    // hanging recogniser cannot hold the loop (and its idle stop) for good. No pass asks for
    // another until it has ended: a recogniser slower than the stream never gathers a
    // queue of its requests.
    static constexpr double recognitionTimeout = 120.0;

    explicit AutomationTextStream(Hooks hooks);
    ~AutomationTextStream();
    AutomationTextStream(const AutomationTextStream&) = delete;
    AutomationTextStream& operator=(const AutomationTextStream&) = delete;

    // Replaces a running stream: its lines are dropped and counting starts again. The
    // first pass runs on the next turn of the main loop.
    void start(bool applyingCaptureArea);
    // Ends the loop and cancels a recognition still under way, which adds nothing afterwards.
    void stop();
    // Hands out the lines gathered since the last poll and keeps a running stream alive.
    AutomationTextStreamResult poll();
    bool isActive() const { return active_; }

private:
    void pass();
    void recognized(std::uint64_t ticket, const FrameFingerprint& fingerprint, const QString& text);
    void pause();
    void giveUpOutstanding();

    Hooks hooks_;
    bool active_ = false;
    bool applyingCaptureArea_ = true;
    // Tells a finished recognition whether it is still awaited: a stop, a new start and a
    // time-out each draw a new ticket.
    std::uint64_t ticket_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    // The stream's recognition that has not answered yet, also one it gave up on.
    platform::RecognitionRequestPtr outstanding_;
    QSet<QString> seen_;
    QStringList pending_;
    double lastPoll_ = 0;
    TextRecognitionPace pace_;
    platform::MainTimer timer_;
};

} // namespace vidmira
