/*
 * Sends Qt key, mouse and wheel events to a shown window with InputForwarding attached, and checks
 * what reaches a simulated dongle and what stays with the window. The fixture joins the real
 * controller to fakes for the pointer grab and raw motion, and turns the forwarding's callbacks
 * into counters and lists. Tests make a dongle ready, send input through the helpers, then compare
 * the fifteen-byte reports from sent() and the lines from takeLog(). Both give what has come since
 * their last call, so a discarded call clears earlier traffic before the step under test.
 */
#include "dongle/forwarding/InputForwarding.h"
#include "tests/dongle/DongleScenario.h"
#include "tests/fakes/FakePointerGrab.h"
#include "tests/fakes/FakeRawMotionSource.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace vidmira::testing {
namespace {

// X key codes (evdev + 8)
constexpr std::uint32_t keyA = 38;
constexpr std::uint32_t keyD = 40;
// The reports carry USB usage codes, not these: Q is 16 in evdev, so 16 + 8 = 24 here, and 14
// (hex) in the report.
constexpr std::uint32_t keyQ = 24;
constexpr std::uint32_t keyV = 55;
constexpr std::uint32_t leftCtrl = 37;
constexpr std::uint32_t leftAlt = 64;
constexpr std::uint32_t leftSuper = 133;
constexpr std::uint32_t volumeUp = 123;

// The keyboard report with nothing held. The first byte picks the kind of report (01 keyboard, 02
// mouse, 04 consumer); in a keyboard report the second byte holds the modifier bits and the tenth
// the key.
const QString release = QStringLiteral("01 00 00 00 00 00 00 00 00 00 00 00 00 00 00");

// Counts the keys that reach the window's widgets.
class KeySpy final : public QObject {
public:
    int keys = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            ++keys;
        // Returning false lets the event go on to the window, so watching does not change the
        // outcome.
        return false;
    }
};

// The forwarding on a shown window, with the real dongle controller on a simulated dongle.
class InputForwardingTest : public DongleScenario {
protected:
    // The tests read this object after the forwarding has used it, so both must work on the same
    // instance, and it has to outlive the forwarding.
    FakePointerGrab pointer;
    // The forwarding takes ownership of the fake source. This shared record is how a test still
    // sees whether it runs and calls its motion handler.
    std::shared_ptr<FakeRawMotionSource::Record> rawMotion = std::make_shared<FakeRawMotionSource::Record>();
    std::unique_ptr<QWidget> window;
    // A child of the window, which deletes it; the pointer is valid until the window is reset.
    QWidget* surface = nullptr;
    std::unique_ptr<InputForwarding> forwarding;
    KeySpy spy;
    int quits = 0;
    int overlayToggles = 0;
    bool detailedLabels = false;
    int moves = 0;
    QList<bool> captureChanges;

    void SetUp() override
    {
        DongleScenario::SetUp();
        addDongles();
        start();
        // Typing waits through this function. One that returns at once lets typed text go out
        // without real delays.
        controller->setTypingSleeper([](double) {});
        forwarding = std::make_unique<InputForwarding>(InputForwarding::Dependencies{
            *controller, pointer, std::make_unique<FakeRawMotionSource>(rawMotion), [this] { ++overlayToggles; },
            [this](bool detailed) { detailedLabels = detailed; }, [this] { ++moves; },
            [this](bool captured) { captureChanges << captured; }});
        window = std::make_unique<QWidget>();
        window->resize(320, 200);
        surface = new QWidget(window.get());
        surface->setGeometry(0, 0, 320, 200);
        // Stands in for the application's quit shortcut, so a test can tell whether Ctrl+Q was
        // left to the window.
        auto* quit = new QAction(window.get());
        quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        QObject::connect(quit, &QAction::triggered, [this] { ++quits; });
        window->addAction(quit);
        // Qt runs the filter installed last first. With the spy in place before attach(), a filter
        // that attach() puts on the window runs ahead of it, and a key swallowed there is not
        // counted.
        window->installEventFilter(&spy);
        forwarding->attach(*window, surface);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Keys pass to an inactive window without being forwarded, so a test that starts inactive
        // would see no reports.
        activate();
        (void)takeLog();
    }

    void TearDown() override
    {
        // The forwarding goes first, while the window it is attached to and the controller it was
        // given still exist.
        forwarding.reset();
        window.reset();
        DongleScenario::TearDown();
    }

    void activate()
    {
        // activateWindow() is a request to the window system, which may go unanswered without a
        // window manager; setActiveWindow() sets Qt's own state. The wait confirms the result.
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void ready() { makeReady(dongleA); }

    // A key as X11 delivers it to the window; true when the window never saw it.
    bool key(std::uint32_t xKeyCode, bool down, Qt::Key qtKey = Qt::Key_unknown)
    {
        // The event has no modifiers set, even while Ctrl or Alt is held. Modifiers in the reports
        // and chords therefore come from the earlier key events for those keys, and a test has to
        // press them one by one.
        QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, Qt::NoModifier, xKeyCode, 0, 0);
        const int before = spy.keys;
        // Sent to the native window rather than the widget, so the event takes Qt's usual way from
        // window to widgets and meets the filters there. An unchanged spy count then means it was
        // swallowed.
        QCoreApplication::sendEvent(window->windowHandle(), &event);
        return spy.keys == before;
    }
    bool tap(std::uint32_t xKeyCode, Qt::Key qtKey = Qt::Key_unknown)
    {
        // Both events are sent before the results are joined. Joining the calls directly with &&
        // would skip the release after a press that passed, and leave the key held.
        const bool down = key(xKeyCode, true, qtKey);
        const bool up = key(xKeyCode, false, qtKey);
        return down && up;
    }

    void mouse(QEvent::Type type, Qt::MouseButton button, QWidget* target = nullptr)
    {
        target = target ? target : surface;
        const QPointF local(50, 50);
        // Qt lists the buttons held after the event: a press includes its own button, a release
        // here leaves none.
        QMouseEvent event(type, local, target->mapToGlobal(local), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }

    void move(QWidget* target = nullptr, Qt::MouseButtons buttons = Qt::NoButton)
    {
        target = target ? target : surface;
        const QPointF local(60, 60);
        QMouseEvent event(QEvent::MouseMove, local, target->mapToGlobal(local), Qt::NoButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }

    void wheel(int angle)
    {
        // The angle is in eighths of a degree, so 120 is 15 degrees, one notch of a common wheel.
        const QPointF local(50, 50);
        QWheelEvent event(local, surface->mapToGlobal(local), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(surface, &event);
    }

};

// The blocks share one fixture and build on each other's state: once the dongle is ready it stays
// so, and each later block has to clear the reports of the one before.
TEST_F(InputForwardingTest, KeyRulesInTheirOrder)
{
    // No dongle ready: the key is the window's.
    EXPECT_FALSE(tap(keyA));

    ready();
    EXPECT_TRUE(tap(keyA));
    // A is usage 04 in the tenth byte; letting go sends the empty report, without which the target
    // would repeat the key.
    EXPECT_EQ(sent(), (QStringList{"01 00 00 00 00 00 00 00 00 04 00 00 00 00 00", release}));

    // A media key goes out as a consumer report.
    EXPECT_TRUE(key(volumeUp, true));
    // The release goes out as a consumer report with usage 0, not as the keyboard release.
    EXPECT_TRUE(key(volumeUp, false));
    EXPECT_EQ(sent(), (QStringList{"04 00 00 00 e9 00 00 00 00 00 00 00 00 00 00",
                                   "04 00 00 00 00 00 00 00 00 00 00 00 00 00 00"}));

    // Super+Alt+V types the clipboard; neither V nor its release reaches the target.
    QGuiApplication::clipboard()->setText(QStringLiteral("ok"));
    // Super sets bit 08 and Alt bit 04, so both together give 0c in the modifier byte. Their
    // reports are dropped before V is pressed.
    key(leftSuper, true);
    key(leftAlt, true);
    (void)sent();
    EXPECT_TRUE(key(keyV, true, Qt::Key_V));
    EXPECT_TRUE(key(keyV, false, Qt::Key_V));
    key(leftAlt, false);
    key(leftSuper, false);
    // sync() waits for the typing queue and settle() lets the results come through. The pair is
    // repeated because work finished on one side can leave more for the other.
    for (int round = 0; round < 4; ++round) {
        controller->typingQueue().sync([] {});
        settle();
    }
    const QStringList typed = sent();
    // This would be V (19) with Super and Alt (0c), the chord leaking to the target.
    EXPECT_FALSE(typed.contains(QStringLiteral("01 0c 00 00 00 00 00 00 00 19 00 00 00 00 00")));
    // The typed o (12) must have modifier byte 00. With the chord's 0c the target would see a
    // shortcut instead of a letter.
    EXPECT_TRUE(typed.contains(QStringLiteral("01 00 00 00 00 00 00 00 00 12 00 00 00 00 00"))) << "the o";
    EXPECT_TRUE(takeLog().contains(QStringLiteral("Mirakey typing finished: typed 2 ASCII characters.")));

    // While typing runs, keys are swallowed and nothing is sent.
    std::promise<void> resume;
    // The sleeper is copied as a std::function, which a plain future would not allow; a shared
    // future can be copied with it.
    std::shared_future<void> resumed = resume.get_future().share();
    // Typing stops at its first wait until resume is set, so the key below falls within the typing
    // without relying on timing.
    controller->setTypingSleeper([resumed](double) { resumed.wait(); });
    ASSERT_TRUE(controller->typePlainText(QStringLiteral("z")));
    (void)sent();
    EXPECT_TRUE(tap(keyA));
    resume.set_value();
    controller->typingQueue().sync([] {});
    settle();
    // Each byte takes three characters, two digits and a space, so byte index 9 starts at 9 × 3 =
    // 27: the key byte, where A would be 04.
    for (const QString& report : sent())
        EXPECT_NE(report.mid(27, 2), QStringLiteral("04")) << "no A went out while typing";

    // A window that is not active lets the key pass.
    QWidget other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // tap() still sends to the fixture's window and the dongle is still ready; the active window
    // is what has changed.
    EXPECT_FALSE(tap(keyA));
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(InputForwardingTest, CtrlQGoesToTheTargetWhileReadyAndQuitsWithout)
{
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);

    ready();
    // keyClick() first offers the key as a shortcut override. Accepting that keeps Qt from firing
    // the action, so the count stays at 1.
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1) << "the shortcut override was taken";
    key(leftCtrl, true);
    EXPECT_TRUE(tap(keyQ, Qt::Key_Q));
    key(leftCtrl, false);
    // Ctrl stays in the modifier byte (01) while Q (14) goes down and up, and the last report
    // clears it. The list is complete, so the keyClick() above, which has no X key code, added no
    // report.
    EXPECT_EQ(sent(), (QStringList{"01 01 00 00 00 00 00 00 00 00 00 00 00 00 00",
                                   "01 01 00 00 00 00 00 00 00 14 00 00 00 00 00",
                                   "01 01 00 00 00 00 00 00 00 00 00 00 00 00 00", release}));
}

TEST_F(InputForwardingTest, FourScrollNotchesGiveOneWheelStep)
{
    ready();
    // Three notches make 3 × 120 = 360, which is kept but sends nothing; the fourth brings 480 and
    // one step.
    for (int notch = 0; notch < 3; ++notch)
        wheel(120);
    EXPECT_TRUE(sent().isEmpty());
    wheel(120);
    // ff ff is -1 in sixteen bits: turning by a positive angle gives a negative step.
    EXPECT_EQ(sent(), QStringList{"02 00 00 00 00 00 00 ff ff 00 00 00 00 00 00"});
}

TEST_F(InputForwardingTest, TheFirstLeftClickCapturesAndPressesAndTheChordReleases)
{
    ready();
    mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_TRUE(forwarding->isPointerCaptured());
    EXPECT_TRUE(pointer.grabbed);
    EXPECT_TRUE(rawMotion->running);
    EXPECT_TRUE(pointer.lastWarp.has_value());
    // The click that captures is also passed on: 01 in the third byte is the left button.
    EXPECT_EQ(sent(), QStringList{"02 00 01 00 00 00 00 00 00 00 00 00 00 00 00"});
    EXPECT_EQ(takeLog(), QStringList{"Mirakey mouse capture enabled. Press Control-Alt-Super to release."});

    mouse(QEvent::MouseButtonRelease, Qt::LeftButton);
    rawMotion->handler(3, 0); // raw motion goes straight to the dongle
    mouse(QEvent::MouseButtonPress, Qt::LeftButton); // a second click captures nothing more
    // The second press is forwarded as a button, but the grab is not taken again.
    EXPECT_EQ(pointer.grabs, 1);
    // In the second report the 3 given to the raw motion handler is the 03 in the fifth byte, with
    // no button held.
    EXPECT_EQ(sent(), (QStringList{"02 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
                                   "02 00 00 00 03 00 00 00 00 00 00 00 00 00 00",
                                   "02 00 01 00 00 00 00 00 00 00 00 00 00 00 00"}));

    // Ctrl, Alt, then Super: the last completes the chord and is swallowed.
    key(leftCtrl, true);
    key(leftAlt, true);
    EXPECT_TRUE(key(leftSuper, true));
    EXPECT_FALSE(forwarding->isPointerCaptured());
    EXPECT_FALSE(pointer.grabbed);
    EXPECT_FALSE(rawMotion->running);
    EXPECT_EQ(forwarding->mouseButtons(), 0);
    // Ctrl gives 01 and Alt adds 04 for 05. Super would make 0d, which never goes out. The left
    // button is still down from the second click, so ending the capture sends an empty mouse
    // report; without it the target would keep dragging.
    EXPECT_EQ(sent(), (QStringList{"01 01 00 00 00 00 00 00 00 00 00 00 00 00 00",
                                   "01 05 00 00 00 00 00 00 00 00 00 00 00 00 00",
                                   "02 00 00 00 00 00 00 00 00 00 00 00 00 00 00"}));
    EXPECT_EQ(takeLog(), QStringList{"Mirakey mouse capture released."});

    // The chord without a capture is swallowed and logs nothing.
    key(leftSuper, false);
    // Ctrl and Alt were never let go, so Super alone completes the chord again.
    EXPECT_TRUE(key(leftSuper, true));
    EXPECT_TRUE(takeLog().isEmpty());
}

TEST_F(InputForwardingTest, EveryMoveCountsForTheIdleCursorAndTheCaptureIsAnnounced)
{
    // Without a dongle, with one ready, and captured: each move is seen once per widget it
    // reaches, whether or not it goes to the target.
    move();
    // With no dongle the move is not taken and can travel from the surface up to the window, being
    // counted at both; hence a lower bound instead of an exact number.
    EXPECT_GE(moves, 1);
    ready();
    moves = 0;
    move();
    // Taken at the surface, the move goes no further, so it counts exactly once.
    EXPECT_EQ(moves, 1) << "the move is the target's, and still counts";
    mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_EQ(captureChanges, QList<bool>{true});
    moves = 0;
    move();
    EXPECT_EQ(moves, 1);
    forwarding->releasePointerCapture();
    EXPECT_EQ(captureChanges, (QList<bool>{true, false}));
    forwarding->releasePointerCapture(); // nothing captured: nothing to announce
    EXPECT_EQ(captureChanges, (QList<bool>{true, false}));
}

TEST_F(InputForwardingTest, LosingFocusOrTheDongleReleasesEverything)
{
    ready();
    // A held key and a held button, so that the release has to cover the keyboard and the mouse.
    key(leftCtrl, true);
    mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    (void)sent();
    forwarding->releaseAllInputs();
    EXPECT_FALSE(forwarding->isPointerCaptured());
    EXPECT_FALSE(pointer.grabbed);
    const QStringList released = sent();
    // Looks for the two empty reports without fixing their order or number.
    EXPECT_TRUE(released.contains(release));
    EXPECT_TRUE(released.contains(QStringLiteral("02 00 00 00 00 00 00 00 00 00 00 00 00 00 00")));

    // Releasing everything leaves the dongle ready, so a new click captures again and gives the
    // disconnect something to end.
    mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    ASSERT_TRUE(forwarding->isPointerCaptured());
    controller->disconnect();
    settle();
    EXPECT_FALSE(forwarding->isPointerCaptured());
    EXPECT_FALSE(pointer.grabbed);
}

TEST_F(InputForwardingTest, WithADongleReadyOverlaysKeepTheirOwnClicks)
{
    // An overlay over the video that takes left clicks and lets the right button pass.
    struct Overlay final : QWidget {
        using QWidget::QWidget;
        int presses = 0;
        // A mouse event arrives accepted, so a left press ends here. ignore() makes Qt offer the
        // other buttons to the parent window.
        void mousePressEvent(QMouseEvent* event) override
        {
            if (event->button() == Qt::LeftButton)
                ++presses;
            else
                event->ignore();
        }
    };
    auto* overlay = new Overlay(window.get());
    overlay->setGeometry(0, 0, 320, 200);
    ready();
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, overlay);
    EXPECT_EQ(overlay->presses, 1);
    EXPECT_FALSE(forwarding->isPointerCaptured());
    EXPECT_TRUE(sent().isEmpty());
    // What it lets pass reaches the window below it, and so the target.
    mouse(QEvent::MouseButtonPress, Qt::RightButton, overlay);
    // 02 in the third byte is the right button.
    EXPECT_EQ(sent(), QStringList{"02 00 02 00 00 00 00 00 00 00 00 00 00 00 00"});
    mouse(QEvent::MouseButtonRelease, Qt::RightButton, window.get());
    (void)sent();
    // A captured pointer belongs to the target, over an overlay too.
    mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    ASSERT_TRUE(forwarding->isPointerCaptured());
    (void)sent();
    // The same click on the same overlay as before; now that the pointer is captured, the
    // overlay's count stays at 1 and a report goes out.
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, overlay);
    EXPECT_EQ(overlay->presses, 1);
    EXPECT_FALSE(sent().isEmpty());
}

// Runs without a dongle first and then with one, because Alt is handled in both states and must be
// cleared in both.
TEST_F(InputForwardingTest, DetailedLabelsEndWithFocusTheViewOrTheApplication)
{
    // Alt still held when the window loses focus (Alt+Tab), when the view goes or at the
    // end: its release never reaches this window, so nothing may stay detailed.
    for (bool dongleReady : {false, true}) {
        SCOPED_TRACE(dongleReady ? "dongle ready" : "no dongle");
        if (dongleReady)
            ready();
        key(leftAlt, true);
        ASSERT_TRUE(detailedLabels);
        forwarding->releaseAllInputs();
        EXPECT_FALSE(detailedLabels);
        // Lets Alt go so that the next round starts with a fresh press.
        key(leftAlt, false);
    }
}

TEST_F(InputForwardingTest, WithoutADongleClicksAreTheWindowsOwn)
{
    mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_FALSE(forwarding->isPointerCaptured());
    // Without a dongle the double-click is the window's and switches to full screen.
    mouse(QEvent::MouseButtonDblClick, Qt::LeftButton);
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_EQ(takeLog(), QStringList{"Double-click toggling full screen"});

    // Alt+D switches the log overlay; Shift+Alt+D does not. Holding Alt asks for detailed labels.
    key(leftAlt, true);
    EXPECT_TRUE(detailedLabels);
    EXPECT_TRUE(key(keyD, true, Qt::Key_D));
    key(keyD, false, Qt::Key_D);
    key(50, true); // left Shift
    // With Shift held the chord no longer matches, so D reaches the window and the toggle count
    // stays at 1.
    EXPECT_FALSE(key(keyD, true, Qt::Key_D));
    EXPECT_EQ(overlayToggles, 1);
    key(leftAlt, false);
    EXPECT_FALSE(detailedLabels);
    // Covers the whole test: neither the clicks nor the keys were sent to the dongle.
    EXPECT_TRUE(central->receivedReports(dongleA).empty());
}

} // namespace
} // namespace vidmira::testing
