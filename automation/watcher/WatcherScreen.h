#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace vidmira {

// What the screen watcher uses of the capture engine. The application wires DeviceObj in;
// tests give a fake. Main thread.
class WatcherScreen {
public:
    virtual ~WatcherScreen() = default;

    // The latest frame, cropped to the capture area when one is set; purpose names the use
    // in log lines. Absent while no frame has arrived.
    virtual std::optional<QImage> snapshot(const QString& purpose) = 0;
    // The image's text: each recognised line's best reading, joined with "\n"; "" when none.
    // The completion runs exactly once, on any thread.
    virtual void recognizeText(const QImage& image, std::function<void(QString text)> completion) = 0;
    virtual void presentDisplayMessage(const QString& text) = 0;
};

} // namespace vidmira
