#include "frames/CaptureAreaText.h"
#include "display/selection/CropGeometry.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace vidmira;
using namespace vidmira::display;

namespace {

const QSizeF fullHd(1920, 1080);

} // namespace

TEST(CropGeometry, FullHdFrameInASquareView)
{
    const auto rendered = renderedVideoRect(fullHd, QRectF(0, 0, 960, 960));
    ASSERT_TRUE(rendered);
    EXPECT_EQ(*rendered, QRectF(0, 210, 960, 540));
    struct Case {
        QRectF view;
        std::optional<QRectF> area;
    };
    const Case cases[] = {
        {QRectF(0, 480, 480, 270), QRectF(0, 0, 960, 540)},           // the upper left quarter
        {QRectF(-100, 600, 300, 300), QRectF(0, 0, 400, 300)},        // past the view's edge, into the bar
        {QRectF(10.25, 400.3, 100.1, 50.2), QRectF(20, 599, 201, 101)}, // grown outwards to whole pixels
        {QRectF(110.35, 450.5, -100.1, -50.2), QRectF(20, 599, 201, 101)}, // drawn the other way round
        {QRectF(0, 0, 960, 200), std::nullopt},                        // the bar below the video only
        {QRectF(100, 300, 0.2, 50), QRectF(200, 800, 1, 100)},         // under a pixel wide still covers one
        {QRectF(100, 300, 0, 50), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(captureAreaFromViewRect(c.view, fullHd, *rendered), c.area) << captureAreaText(c.view).toStdString();
    EXPECT_EQ(captureAreaText(*captureAreaFromViewRect(QRectF(10.25, 400.3, 100.1, 50.2), fullHd, *rendered)),
              "(20.0, 599.0, 201.0, 101.0)");
    EXPECT_EQ(viewRectFromCaptureArea(QRectF(0, 0, 960, 540), fullHd, *rendered), QRectF(0, 480, 480, 270));
    EXPECT_EQ(viewRectFromCaptureArea(QRectF(1900, 1000, 100, 100), fullHd, *rendered), QRectF(950, 210, 10, 40));
    EXPECT_FALSE(viewRectFromCaptureArea(QRectF(2000, 0, 10, 10), fullHd, *rendered));
    EXPECT_FALSE(renderedVideoRect(QSizeF(0, 1080), QRectF(0, 0, 960, 960)));
    EXPECT_FALSE(renderedVideoRect(fullHd, QRectF(0, 0, 0, 960)));
}

TEST(CropGeometry, HandlesAndDrags)
{
    const QRectF r(100, 100, 200, 100); // top edge at y 200
    struct Hit {
        QPointF point;
        DragHandle handle;
    };
    const Hit hits[] = {
        {{95, 205}, DragHandle::topLeft},     {{305, 195}, DragHandle::topRight},
        {{90, 90}, DragHandle::bottomLeft},   {{310, 110}, DragHandle::bottomRight},
        {{200, 150}, DragHandle::move},       {{311, 150}, DragHandle::none},
        {{50, 150}, DragHandle::none},
    };
    for (const auto& h : hits)
        EXPECT_EQ(dragHandleAt(r, h.point), h.handle) << h.point.x() << "," << h.point.y();
    // On a small rectangle the corner squares overlap: the first corner in order wins.
    EXPECT_EQ(dragHandleAt(QRectF(0, 0, 8, 8), QPointF(4, 4)), DragHandle::topLeft);

    struct Drag {
        DragHandle handle;
        QPointF delta;
        QRectF result;
    };
    const Drag drags[] = {
        {DragHandle::topLeft, {10, 20}, QRectF(110, 100, 190, 120)},
        {DragHandle::topRight, {10, 20}, QRectF(100, 100, 210, 120)},
        {DragHandle::bottomLeft, {10, 20}, QRectF(110, 120, 190, 80)},
        {DragHandle::bottomRight, {10, 20}, QRectF(100, 120, 210, 80)},
        {DragHandle::move, {-10, 5}, QRectF(90, 105, 200, 100)},
        {DragHandle::bottomRight, {-300, 150}, QRectF(0, 200, 100, 50)}, // across the opposite edges: turned over
        {DragHandle::none, {10, 10}, r},
    };
    for (const auto& d : drags)
        EXPECT_EQ(draggedSelection(d.handle, r, d.delta), d.result) << int(d.handle);
    // A new rectangle dragged from its mouse-down point in every direction spans both points.
    for (const QPointF to : {QPointF(-30, 40), QPointF(-30, -40), QPointF(30, 40), QPointF(30, -40)}) {
        const QRectF drawn = draggedSelection(DragHandle::bottomRight, QRectF(50, 50, 0, 0), to);
        EXPECT_EQ(drawn, QRectF(QPointF(50, 50), QPointF(50, 50) + to).normalized());
    }
}

TEST(CropGeometry, WidgetAndViewCoordinatesTurnOver)
{
    EXPECT_EQ(flippedPoint(QPointF(10, 30), 100), QPointF(10, 70));
    EXPECT_EQ(flippedRect(QRectF(10, 20, 30, 40), 100), QRectF(10, 40, 30, 40));
    EXPECT_EQ(flippedRect(flippedRect(QRectF(1, 2, 3, 4), 9), 9), QRectF(1, 2, 3, 4));
}

TEST(CropGeometry, HoverCursors)
{
    const QRectF r(100, 100, 200, 100);
    EXPECT_EQ(cropHoverCursor(std::nullopt, QPointF(150, 150)), CropHoverCursor::arrow);
    EXPECT_EQ(cropHoverCursor(r, QPointF(295, 205)), CropHoverCursor::crosshair);
    EXPECT_EQ(cropHoverCursor(r, QPointF(150, 150)), CropHoverCursor::openHand);
    EXPECT_EQ(cropHoverCursor(r, QPointF(50, 50)), CropHoverCursor::arrow);
}

TEST(CropGeometry, InteractiveSelectionSizeRule)
{
    EXPECT_FALSE(isSelectionLargeEnough(std::nullopt));
    EXPECT_FALSE(isSelectionLargeEnough(QRectF(0, 0, 10, 50)));
    EXPECT_FALSE(isSelectionLargeEnough(QRectF(0, 0, 50, 10)));
    EXPECT_TRUE(isSelectionLargeEnough(QRectF(0, 0, 10.5, 10.5)));
}
