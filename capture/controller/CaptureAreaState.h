#pragma once

#include <QObject>
#include <QRectF>

#include <functional>

#include <optional>

namespace vidmira::controller {

// The crop rectangle in frame pixels; main thread only.
class CaptureAreaState {
public:
    // changed hears of every rectangle set or cleared.
    explicit CaptureAreaState(std::function<void()> changed) : changed_(std::move(changed)) { }

    const std::optional<QRectF>& captureArea() const { return captureArea_; }
    // Any thread; applied on the main thread (at once when called there).
    void setCaptureArea(const QRectF& area);
    void clearCaptureArea();

private:
    void apply(const std::optional<QRectF>& area);

    const std::function<void()> changed_;
    std::optional<QRectF> captureArea_;
    // A change posted to the main thread reaches the part only while this lives.
    QObject lifetime_;
};

} // namespace vidmira::controller
