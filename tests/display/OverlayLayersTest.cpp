#include "display/OverlayLayers.h"

#include <QApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace vidmira {
namespace {

// A widget that fills a square of its own colour, as an overlay draws its marks.
class Mark final : public QWidget {
public:
    Mark(QWidget* parent, QColor colour)
        : QWidget(parent)
        , colour(colour)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(2, 2, 6, 6, colour);
    }
    QColor colour;
};

class OverlayLayersTest : public ::testing::Test {
protected:
    OverlayLayersTest()
    {
        root.setGeometry(0, 0, 200, 100);
        video = new QWidget(&root);
        video->setGeometry(root.rect());
        overlays = std::make_unique<OverlayLayers>(root, *video, [this](std::vector<OverlayLayer> now) {
            layers = std::move(now);
            ++published;
        });
        root.show();
    }

    // Runs the event loop until the condition holds (bounded).
    bool settle(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    }
    // The colour of the topmost layer's picture at a point of the root view.
    QColor shownAt(QPoint point) const
    {
        QColor found = Qt::transparent;
        for (const OverlayLayer& layer : layers) {
            const qreal ratio = layer.image.devicePixelRatio();
            const QPoint at = (point * ratio) - layer.position;
            if (QRect(QPoint(), layer.image.size()).contains(at) && qAlpha(layer.image.pixel(at)) != 0)
                found = QColor::fromRgba(layer.image.pixel(at));
        }
        return found;
    }

    QWidget root;
    QWidget* video = nullptr;
    std::vector<OverlayLayer> layers;
    int published = 0;
    std::unique_ptr<OverlayLayers> overlays;
};

TEST_F(OverlayLayersTest, EachVisibleOverlayIsAPictureInItsPlaceAndTheVideoIsNone)
{
    auto* mark = new Mark(&root, Qt::red);
    mark->setGeometry(40, 20, 10, 10);
    mark->show();
    ASSERT_TRUE(settle([&] { return shownAt(QPoint(45, 25)) == QColor(Qt::red); }));
    ASSERT_EQ(layers.size(), 1u) << "the video is no overlay";
    EXPECT_EQ(shownAt(QPoint(41, 21)), QColor(Qt::transparent)) << "the unpainted edge stays clear";

    // Repainted in another colour, moved, hidden: the pictures follow.
    mark->colour = Qt::blue;
    mark->update();
    ASSERT_TRUE(settle([&] { return shownAt(QPoint(45, 25)) == QColor(Qt::blue); }));
    mark->move(100, 50);
    ASSERT_TRUE(settle([&] { return shownAt(QPoint(105, 55)) == QColor(Qt::blue); }));
    EXPECT_EQ(shownAt(QPoint(45, 25)), QColor(Qt::transparent));
    mark->hide();
    ASSERT_TRUE(settle([&] { return layers.empty(); }));
}

TEST_F(OverlayLayersTest, OverlaysStackAsTheWidgetsDoAndAChildsRepaintRedrawsItsOverlay)
{
    auto* lower = new Mark(&root, Qt::red);
    lower->setGeometry(40, 20, 10, 10);
    auto* upper = new QWidget(&root);
    upper->setAttribute(Qt::WA_TranslucentBackground);
    upper->setGeometry(30, 10, 40, 40);
    auto* inner = new Mark(upper, Qt::green);
    inner->setGeometry(10, 10, 10, 10);
    lower->show();
    upper->show();
    inner->show();
    ASSERT_TRUE(settle([&] { return shownAt(QPoint(45, 25)) == QColor(Qt::green); })) << "the upper one on top";
    lower->raise();
    ASSERT_TRUE(settle([&] { return shownAt(QPoint(45, 25)) == QColor(Qt::red); }));
    upper->raise();
    ASSERT_TRUE(settle([&] { return shownAt(QPoint(45, 25)) == QColor(Qt::green); }));
    inner->colour = Qt::yellow;
    inner->update();
    ASSERT_TRUE(settle([&] { return shownAt(QPoint(45, 25)) == QColor(Qt::yellow); }));
    // Nothing changes, nothing is sent.
    const int before = published;
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(published, before);
}

} // namespace
} // namespace vidmira
