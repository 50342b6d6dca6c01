#include "display/selection/TextSelectionOverlay.h"
#include "tests/capture/StillsScenario.h"
#include "tests/support/QtPrinters.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

using namespace vidmira;
using namespace vidmira::testing;
using display::TextSelectionOverlay;

class TextSelectionOverlayScenario : public StillsScenario {
protected:
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    int beeps = 0;
    std::unique_ptr<TextSelectionOverlay> overlay;

    void SetUp() override
    {
        StillsScenario::SetUp();
        host->resize(960, 960);
        host->show();
        overlay = std::make_unique<TextSelectionOverlay>(*controller, [this] { return host.get(); }, [this] { ++beeps; });
        makeReady();
        deliverFrame(240, 1920, 1080);
        takeLog();
    }
    void TearDown() override
    {
        overlay.reset();
        host.reset();
        StillsScenario::TearDown();
    }
    void press(int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(overlay->view(), &event);
        settle();
    }
    // A point of the view (y up) in the overlay view's own coordinates.
    void mouse(QEvent::Type type, QPointF viewPoint)
    {
        const QPointF local(viewPoint.x(), host->height() - viewPoint.y());
        QMouseEvent event(type, local, overlay->view()->mapToGlobal(local),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(overlay->view(), &event);
    }
};

TEST_F(TextSelectionOverlayScenario, EscapeClosesWhileLoadingAndTheLateResultIsIgnored)
{
    recognizer->holdNext();
    overlay->start();
    EXPECT_EQ(takeLog(), QStringList{QStringLiteral("Select Text overlay installed for 1920x1080 frame.")});
    ASSERT_TRUE(overlay->view());
    EXPECT_TRUE(overlay->view()->isLoading());
    EXPECT_TRUE(controller->isTextSelectionActive());
    recognizer->waitUntilHeld();
    press(Qt::Key_Escape);
    EXPECT_FALSE(controller->isTextSelectionActive());
    EXPECT_FALSE(overlay->view());
    recognizer->script({QStringList{QStringLiteral("late words")}});
    recognizer->release();
    drain();
    EXPECT_FALSE(overlay->view());
    EXPECT_TRUE(takeLog().filter(QStringLiteral("selectable tokens")).isEmpty());
}

TEST_F(TextSelectionOverlayScenario, SelectionAcrossLinesIsPublishedAndCopied)
{
    recognizer->script({QStringList{QStringLiteral("word1 alpha"), QStringLiteral("word2 beta")}});
    overlay->start();
    drain();
    ASSERT_TRUE(overlay->view());
    EXPECT_FALSE(overlay->view()->isLoading());
    const auto& units = overlay->view()->units();
    ASSERT_EQ(units.size(), 4u);
    EXPECT_TRUE(takeLog().contains(QStringLiteral("Select Text OCR generation 2 produced 4 selectable tokens.")));
    EXPECT_EQ(units[0].text, "word1");
    EXPECT_EQ(units[2].text, "word2");
    // The words lie where the picture is drawn: 540 points high, 210 from the bottom.
    EXPECT_EQ(units[0].rect, QRectF(0.05 * 960, 210 + 0.9 * 540, 0.1 * 960, 0.05 * 540));
    mouse(QEvent::MouseButtonPress, units[1].rect.center());
    mouse(QEvent::MouseMove, units[2].rect.center());
    EXPECT_EQ(controller->selectedDisplayText(), "alpha\nword2");
    EXPECT_TRUE(controller->copySelectedDisplayText());
    EXPECT_EQ(clipboard->text, "alpha\nword2");
    press(Qt::Key_Escape);
    EXPECT_FALSE(controller->selectedDisplayText());
}

TEST_F(TextSelectionOverlayScenario, NoWordsBeepsAndCloses)
{
    recognizer->script({QStringList{}});
    overlay->start();
    drain();
    EXPECT_FALSE(controller->isTextSelectionActive());
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(takeLog().contains(QStringLiteral("No selectable text recognized during initial scan.")));
}
