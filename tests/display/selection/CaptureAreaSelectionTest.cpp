#include "tests/display/selection/SelectionHost.h"
#include "tests/support/QtPrinters.h"

#include <QTest>

using namespace vidmira;
using namespace vidmira::testing;
using display::CropSelectionView;
using display::DragHandle;

namespace {

const QString adjusted = QStringLiteral("✅ Adjusted capture area for video resolution: ");

class CaptureAreaSelectionTest : public SelectionHost {
protected:
    void SetUp() override
    {
        SelectionHost::SetUp();
        deliverFullHdFrame();
        takeLog();
    }

    // Draws (10.25, 400.3, 100.1, 50.2) and releases it: the area (20, 599, 201, 101).
    CropSelectionView* markWorkedExample()
    {
        captureArea->startCropSelection();
        CropSelectionView* view = captureArea->cropOverlayView();
        drag(view, {10.25, 450.5}, {110.35, 400.3});
        return captureArea->persistentCropOverlayView();
    }
};

TEST_F(CaptureAreaSelectionTest, DraggingTheWorkedExampleSetsTheAreaAndLeavesItsOutline)
{
    captureArea->startCropSelection();
    EXPECT_EQ(takeLog(), QStringList{"🖱 Starting crop selection - changing cursor to crosshair."});
    EXPECT_EQ(cursorResets, 1);
    ASSERT_TRUE(captureArea->isSelectingCrop());
    CropSelectionView* view = captureArea->cropOverlayView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->geometry(), host->rect());
    EXPECT_EQ(view->cursor().shape(), Qt::CrossCursor);
    hover(view, {500, 500});
    EXPECT_EQ(view->cursor().shape(), Qt::CrossCursor) << "hovering keeps the crosshair while drawing";
    // Directly above the video, below the window controls.
    const auto children = host->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(children.size(), 3);
    EXPECT_EQ(children[1], view);

    drag(view, {10.25, 450.5}, {110.35, 400.3});
    const QStringList log = takeLog();
    ASSERT_GE(log.size(), 3) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("📤 mouseUp committed selectionRect: (10.25, "))) << log[0].toStdString();
    EXPECT_EQ(log[1], adjusted + "(20.0, 599.0, 201.0, 101.0)");
    EXPECT_EQ(log[2], "Capture area set to: (20.0, 599.0, 201.0, 101.0)");
    EXPECT_EQ(controller->captureArea(), QRectF(20, 599, 201, 101));
    EXPECT_FALSE(captureArea->isSelectingCrop());
    EXPECT_FALSE(captureArea->cropOverlayView());
    CropSelectionView* outline = captureArea->persistentCropOverlayView();
    ASSERT_TRUE(outline);
    EXPECT_EQ(shownCropViews(), std::vector{outline}) << "the interactive view went, the outline came";
    // Snapped to whole frame pixels: two pixels a point.
    EXPECT_EQ(outline->selectionRect(), QRectF(10, 400, 100.5, 50.5));
}

TEST_F(CaptureAreaSelectionTest, RejectedRectanglesStayForAnotherTry)
{
    struct Case {
        const char* what;
        QPointF from, to;
        QString line;
    };
    const Case cases[] = {
        {"ten points wide", {100, 500}, {110, 560}, "Selection too small or invalid."},
        {"nothing but none", {100, 500}, {100, 500}, "Selection too small or invalid."},
        {"in the bar below the video", {100, 200}, {300, 100}, "Selection does not overlap the rendered video."},
    };
    CropSelectionView* view = nullptr;
    for (const auto& c : cases) {
        captureArea->startCropSelection();
        view = captureArea->cropOverlayView();
        drag(view, c.from, c.to);
        EXPECT_TRUE(takeLog().contains(c.line)) << c.what;
        EXPECT_FALSE(controller->captureArea()) << c.what;
        EXPECT_FALSE(captureArea->isSelectingCrop()) << c.what;
        EXPECT_EQ(shownCropViews(), std::vector{view}) << c.what;
    }
    // A press outside the kept rectangle does nothing; the release reports it again.
    mouse(view, QEvent::MouseButtonPress, {600, 600});
    EXPECT_EQ(view->activeDragHandle(), DragHandle::none);
    mouse(view, QEvent::MouseButtonRelease, {600, 600});
    EXPECT_TRUE(takeLog().contains("Selection does not overlap the rendered video."));
    EXPECT_EQ(windowDrags, 0);
    // Its top right corner dragged up into the picture, the rectangle is accepted.
    drag(view, {300, 200}, {300, 400});
    EXPECT_EQ(controller->captureArea(), QRectF(200, 700, 400, 380));
    EXPECT_TRUE(captureArea->persistentCropOverlayView());
}

class CaptureAreaWithoutFrameTest : public SelectionHost {};

TEST_F(CaptureAreaWithoutFrameTest, NothingIsLaidOver)
{
    takeLog();
    captureArea->startCropSelection();
    EXPECT_EQ(takeLog(), QStringList{"No video frame available for crop selection."});
    EXPECT_TRUE(shownCropViews().empty());
    EXPECT_FALSE(captureArea->isSelectingCrop());
    EXPECT_FALSE(captureArea->videoGeometry());
}

TEST_F(CaptureAreaSelectionTest, TheOutlineAdjustsDragsTheWindowAndShapesThePointer)
{
    CropSelectionView* outline = markWorkedExample();
    ASSERT_TRUE(outline);
    takeLog();
    // Its top right corner (110.5, 450.5) dragged 20 points right: no size rule, the area follows.
    drag(outline, {110, 450}, {130, 450});
    EXPECT_EQ(outline->selectionRect(), QRectF(10, 400, 120.5, 50.5)) << "kept as drawn until shown again";
    EXPECT_EQ(controller->captureArea(), QRectF(20, 599, 241, 101));
    EXPECT_TRUE(takeLog().contains(QStringLiteral("✅ Persistent overlay updated capture area: (20.0, 599.0, 241.0, 101.0)")));
    // A press outside the rectangle moves the window and starts no new rectangle.
    mouse(outline, QEvent::MouseButtonPress, {700, 300});
    EXPECT_EQ(windowDrags, 1);
    mouse(outline, QEvent::MouseButtonRelease, {700, 300});
    EXPECT_EQ(outline->selectionRect(), QRectF(10, 400, 120.5, 50.5));
    controller->setShowDetailedVideoFormats(true);
    const struct {
        QPointF at;
        Qt::CursorShape shape;
    } hovers[] = {{{128, 448}, Qt::CrossCursor}, {{60, 420}, Qt::OpenHandCursor}, {{900, 900}, Qt::ArrowCursor}};
    for (const auto& h : hovers) {
        hover(outline, h.at);
        EXPECT_EQ(outline->cursor().shape(), h.shape);
    }
    EXPECT_FALSE(controller->showDetailedVideoFormats()) << "moving over the outline shows the short labels";
    // A rectangle off the picture leaves the area as it was.
    drag(outline, {50, 420}, {50, -600});
    EXPECT_EQ(controller->captureArea(), QRectF(20, 599, 241, 101));

}

TEST_F(CaptureAreaSelectionTest, WithADongleReadyClicksPassThroughTheOutline)
{
    CropSelectionView* outline = markWorkedExample();
    ASSERT_TRUE(outline);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    // A press inside the rectangle, routed by the window as a real click is.
    const QPoint inside(50, 960 - 420);
    QTest::mousePress(host->windowHandle(), Qt::LeftButton, {}, inside);
    QTest::mouseRelease(host->windowHandle(), Qt::LeftButton, {}, inside);
    EXPECT_EQ(surface->presses, 0) << "without a dongle the outline takes the click";

    dongleReady = true;
    captureArea->dongleReadinessChanged();
    QTest::mousePress(host->windowHandle(), Qt::LeftButton, {}, inside);
    QTest::mouseRelease(host->windowHandle(), Qt::LeftButton, {}, inside);
    EXPECT_EQ(surface->presses, 1) << "the video below, and so the target, gets it";
    EXPECT_EQ(windowDrags, 0);

    // An outline made while the dongle is ready lets clicks through from the start.
    captureArea->hidePersistentCropOverlay();
    captureArea->showPersistentCropOverlay();
    QTest::mousePress(host->windowHandle(), Qt::LeftButton, {}, inside);
    EXPECT_EQ(surface->presses, 2);
    QTest::mouseRelease(host->windowHandle(), Qt::LeftButton, {}, inside);
}

TEST_F(CaptureAreaSelectionTest, RemovingTheOutlineEndsASelectionInProgress)
{
    markWorkedExample();
    captureArea->startCropSelection();
    CropSelectionView* view = captureArea->cropOverlayView();
    ASSERT_TRUE(view);
    EXPECT_FALSE(captureArea->persistentCropOverlayView()) << "a new selection removes the outline first";
    mouse(view, QEvent::MouseButtonPress, {500, 500});
    mouse(view, QEvent::MouseMove, {700, 700});
    // The text selection takes the outline away while the rectangle is being drawn.
    captureArea->hidePersistentCropOverlay();
    EXPECT_FALSE(captureArea->isSelectingCrop());
    EXPECT_FALSE(captureArea->cropOverlayView());
    EXPECT_TRUE(shownCropViews().empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(host->findChildren<CropSelectionView*>().isEmpty());
    EXPECT_EQ(controller->captureArea(), QRectF(20, 599, 201, 101)) << "the area stays as it was";
}

TEST_F(CaptureAreaSelectionTest, ClearingRemovesAreaAndOutline)
{
    markWorkedExample();
    takeLog();
    captureArea->clearCropSelection();
    EXPECT_FALSE(controller->captureArea());
    EXPECT_TRUE(shownCropViews().empty());
    EXPECT_EQ(takeLog(), (QStringList{"Capture area cleared.", "Capture area cleared."}));
    EXPECT_FALSE(metric(QStringLiteral("🟩"), QStringLiteral("Capture Area")));
}

TEST_F(CaptureAreaSelectionTest, TheOutlineFollowsThePictureWhenTheViewResizes)
{
    markWorkedExample();
    host->resize(1920, 1080); // the picture now fills the view, one point a pixel
    surface->setGeometry(host->rect());
    captureArea->viewDidLayout();
    CropSelectionView* outline = captureArea->persistentCropOverlayView();
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->geometry(), host->rect());
    EXPECT_EQ(outline->selectionRect(), QRectF(20, 1080 - 700, 201, 101));
    EXPECT_EQ(shownCropViews(), std::vector{outline});

    // An area cleared elsewhere takes the outline with it at the next layout.
    controller->clearCaptureArea();
    captureArea->viewDidLayout();
    EXPECT_TRUE(shownCropViews().empty());
}

} // namespace
