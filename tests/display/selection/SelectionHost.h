#pragma once

#include "display/selection/CaptureAreaSelection.h"
#include "tests/stills/StillsScenario.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <memory>

namespace vidmira::testing {

// A 960 x 960 view like the view controller's root: a video surface filling it, window
// controls above the surface, and the capture-area tool over them, with a 1920 x 1080
// frame delivered (drawn at (0, 210, 960, 540), y up).
class SelectionHost : public StillsScenario {
protected:
    // The video surface; it counts the presses that reach it.
    class Surface final : public QWidget {
    public:
        using QWidget::QWidget;
        int presses = 0;

    protected:
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    };

    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    Surface* surface = new Surface(host.get());
    QWidget* controls = new QWidget(host.get());
    bool dongleReady = false;
    int windowDrags = 0;
    int cursorResets = 0;
    std::unique_ptr<display::CaptureAreaSelection> captureArea;

    void SetUp() override
    {
        StillsScenario::SetUp();
        host->resize(960, 960);
        surface->setGeometry(host->rect());
        controls->setGeometry(10, 10, 100, 30);
        host->show();
        captureArea = std::make_unique<display::CaptureAreaSelection>(display::CaptureAreaSelection::Dependencies{
            *controller, [this] { return host.get(); }, [this] { return static_cast<QWidget*>(surface); },
            [this] { ++cursorResets; }, [this] { return dongleReady; }, [this](QMouseEvent*) { ++windowDrags; }});
    }
    void TearDown() override
    {
        captureArea.reset();
        host.reset();
        StillsScenario::TearDown();
    }

    void deliverFullHdFrame() { deliverFrame(240, 1920, 1080); }

    // A left-button event at a view point (y up), sent to view itself.
    void mouse(QWidget* view, QEvent::Type type, QPointF viewPoint)
    {
        const QPointF local(viewPoint.x(), view->height() - viewPoint.y());
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, view->mapToGlobal(local), button, held, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
    // The pointer moving over view without a button held.
    void hover(QWidget* view, QPointF viewPoint)
    {
        const QPointF local(viewPoint.x(), view->height() - viewPoint.y());
        QMouseEvent event(QEvent::MouseMove, local, view->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
    void drag(QWidget* view, QPointF from, QPointF to)
    {
        mouse(view, QEvent::MouseButtonPress, from);
        mouse(view, QEvent::MouseMove, to);
        mouse(view, QEvent::MouseButtonRelease, to);
        settle();
    }

    // The capture-area views still on the display (removed ones wait for deletion hidden).
    std::vector<display::CropSelectionView*> shownCropViews() const
    {
        std::vector<display::CropSelectionView*> shown;
        for (auto* view : host->findChildren<display::CropSelectionView*>(Qt::FindDirectChildrenOnly))
            if (!view->isHidden())
                shown.push_back(view);
        return shown;
    }
};

} // namespace vidmira::testing
