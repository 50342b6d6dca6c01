#pragma once

#include "capture/DisplayViewController.h"

#include <QWidget>

#include <memory>

namespace vidmira {

// A plain video view until the GL renderer takes its place: it paints the newest frame,
// aspect-fitted on black, with QPainter. Frames arrive on the video-output queue; the view
// repaints on the main thread, at most once per pending frame.
class InterimDisplayView : public QWidget {
    Q_OBJECT

public:
    explicit InterimDisplayView(QWidget* parent = nullptr);
    ~InterimDisplayView() override;

    const std::shared_ptr<DisplayViewController>& controller() const { return controller_; }

    struct Shared;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<DisplayViewController> controller_;
};

} // namespace vidmira
