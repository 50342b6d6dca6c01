#include "display/selection/TextSelectionOverlay.h"
#include "tests/display/selection/SelectionHost.h"
#include "tests/support/QtPrinters.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

using namespace vidmira;
using namespace vidmira::testing;
using display::TextSelectionOverlay;

class TextSelectionOverlayScenario : public SelectionHost {
protected:
    int beeps = 0;
    int releases = 0;
    std::unique_ptr<TextSelectionOverlay> overlay;

    void SetUp() override
    {
        SelectionHost::SetUp();
        overlay = std::make_unique<TextSelectionOverlay>(TextSelectionOverlay::Dependencies{
            *controller, [this] { return host.get(); }, [this] { ++beeps; }, *captureArea, [this] { ++releases; }});
        makeReady();
        deliverFullHdFrame();
        takeLog();
    }
    void TearDown() override
    {
        overlay.reset();
        SelectionHost::TearDown();
    }
    void press(int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(overlay->view(), &event);
        settle();
    }
    // A point of the view (y up) in the overlay view's own coordinates.
    void mouse(QEvent::Type type, QPointF viewPoint) { SelectionHost::mouse(overlay->view(), type, viewPoint); }
    // The newest frame as the capture path offers it to the overlay.
    void frameCheck()
    {
        const auto frame = controller->latestCapturedFrame();
        controller->videoOutputQueue()->sync([&] { overlay->scheduleRefreshCheck(frame); });
        drain();
    }
    // Words shown for the first answer of the script.
    void openWithWords(std::deque<FakeTextRecognizer::Answer> answers)
    {
        recognizer->script(std::move(answers));
        overlay->start();
        drain();
        ASSERT_TRUE(overlay->view());
        ASSERT_FALSE(overlay->view()->isLoading());
    }
    QStringList words() const
    {
        QStringList texts;
        if (overlay->view())
            for (const auto& unit : overlay->view()->units())
                texts.append(unit.text);
        return texts;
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

TEST_F(TextSelectionOverlayScenario, StartingReleasesTheTargetAndHidesTheOutlineUntilClosed)
{
    controller->setCaptureArea(QRectF(0, 0, 960, 540));
    captureArea->showPersistentCropOverlay();
    ASSERT_TRUE(captureArea->persistentCropOverlayView());
    openWithWords({QStringList{QStringLiteral("alpha")}});
    EXPECT_EQ(releases, 1);
    EXPECT_TRUE(shownCropViews().empty()) << "the outline is off while the words are up";
    press(Qt::Key_Escape);
    ASSERT_TRUE(captureArea->persistentCropOverlayView()) << "closing restores it";
    EXPECT_EQ(shownCropViews().size(), 1u);

    // A second start closes the first opening without restoring the outline.
    openWithWords({QStringList{QStringLiteral("alpha")}});
    openWithWords({QStringList{QStringLiteral("beta")}});
    EXPECT_EQ(releases, 3);
    EXPECT_TRUE(shownCropViews().empty());

    // From a window that is not shown: refused with a beep, yet the open overlay is closed
    // and the target released.
    host->hide();
    takeLog();
    overlay->start();
    EXPECT_EQ(takeLog(),
              QStringList{"Select Text ignored because this ViewController does not own the visible display window."});
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(releases, 4);
    EXPECT_FALSE(controller->isTextSelectionActive());
}

TEST_F(TextSelectionOverlayScenario, AChangedPictureAndFiveQuietSecondsRecogniseAgain)
{
    openWithWords({QStringList{QStringLiteral("alpha beta")}, QStringList{QStringLiteral("gamma")}});
    takeLog();
    frameCheck(); // the picture recognised: no change
    deliverFrame(20, 1920, 1080);
    clock.advance(0.75);
    frameCheck();
    EXPECT_EQ(takeLog(), QStringList{"Select Text content change detected (100% of sample)."});
    clock.advance(0.5);
    frameCheck(); // under 0.75 s since the last look: not looked at
    EXPECT_TRUE(takeLog().isEmpty());
    EXPECT_EQ(words(), (QStringList{"alpha", "beta"}));
    clock.advance(0.25);
    frameCheck();
    EXPECT_EQ(takeLog(), (QStringList{"Refreshing Select Text overlay after content change.",
                                      "Select Text OCR generation 3 produced 1 selectable tokens."}));
    EXPECT_EQ(words(), QStringList{"gamma"});
    EXPECT_TRUE(controller->isTextSelectionActive());

    // Nothing changes now: five seconds after that recognition it runs once more.
    for (int look = 0; look < 6; ++look) {
        clock.advance(0.75);
        frameCheck();
    }
    EXPECT_TRUE(takeLog().isEmpty());
    clock.advance(0.75);
    frameCheck();
    EXPECT_EQ(takeLog(), (QStringList{"Refreshing Select Text overlay for periodic validation.",
                                      "Select Text OCR generation 4 produced 1 selectable tokens."}));

    // A refresh without words keeps the old ones.
    recognizer->script({QStringList{}});
    for (int look = 0; look < 7; ++look) {
        clock.advance(0.75);
        frameCheck();
    }
    EXPECT_TRUE(takeLog().contains("No selectable text recognized during overlay refresh."));
    EXPECT_EQ(words(), QStringList{"gamma"});
    EXPECT_TRUE(controller->isTextSelectionActive());
}

TEST_F(TextSelectionOverlayScenario, SelectedWordsAreNeverReplaced)
{
    openWithWords({QStringList{QStringLiteral("alpha beta")}, QStringList{QStringLiteral("gamma")}});
    mouse(QEvent::MouseButtonPress, overlay->view()->units()[0].rect.center());
    EXPECT_EQ(controller->selectedDisplayText(), "alpha");
    const int recognitions = recognizer->calls();
    takeLog();
    deliverFrame(20, 1920, 1080);
    for (int look = 0; look < 10; ++look) {
        clock.advance(0.75);
        frameCheck();
    }
    EXPECT_TRUE(takeLog().isEmpty());
    EXPECT_EQ(recognizer->calls(), recognitions);
    EXPECT_EQ(words(), (QStringList{"alpha", "beta"}));
}

TEST_F(TextSelectionOverlayScenario, AnotherPicturePlacementClosesIt)
{
    controller->setCaptureArea(QRectF(0, 0, 960, 540));
    openWithWords({QStringList{QStringLiteral("alpha")}});
    overlay->viewDidLayout(); // the same placement: stays
    EXPECT_TRUE(controller->isTextSelectionActive());
    host->resize(1280, 720);
    surface->setGeometry(host->rect());
    overlay->viewDidLayout();
    EXPECT_FALSE(controller->isTextSelectionActive());
    EXPECT_FALSE(overlay->view());
    EXPECT_TRUE(captureArea->persistentCropOverlayView()) << "closed with the outline restored";
    // Closed, it no longer watches frames.
    deliverFrame(20, 1920, 1080);
    clock.advance(1);
    takeLog();
    frameCheck();
    EXPECT_TRUE(takeLog().isEmpty());
}
