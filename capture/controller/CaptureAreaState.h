#pragma once

#include <QRectF>

#include <optional>

namespace vidmira {
class DeviceObj;
} // namespace vidmira

namespace vidmira::controller {

// The crop rectangle in frame pixels; main thread only.
class CaptureAreaState {
public:
    explicit CaptureAreaState(DeviceObj& owner) : owner_(owner) { }

    const std::optional<QRectF>& captureArea() const { return captureArea_; }
    // Any thread; applied on the main thread (at once when called there).
    void setCaptureArea(const QRectF& area);
    void clearCaptureArea();

private:
    void apply(const std::optional<QRectF>& area);

    DeviceObj& owner_;
    std::optional<QRectF> captureArea_;
};

} // namespace vidmira::controller
