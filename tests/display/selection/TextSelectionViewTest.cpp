#include "display/selection/TextSelectionView.h"
#include "tests/support/QtPrinters.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vidmira;
using namespace vidmira::display;

namespace {

// Two lines in a 400 x 300 view, y up: "word0 word1" high up, "word2" below.
std::vector<TextSelectionUnit> twoLines()
{
    return {{"word0", QRectF(10, 250, 60, 20), 0}, {"word1", QRectF(80, 250, 60, 20), 0},
            {"word2", QRectF(10, 200, 60, 20), 1}};
}

struct Recorder {
    std::vector<std::optional<QString>> selections;
    int copies = 0;
    int dismissals = 0;

    void attach(TextSelectionView& view)
    {
        view.onSelectionChange = [this](const std::optional<QString>& text) { selections.push_back(text); };
        view.onCopy = [this] { ++copies; };
        view.onDismiss = [this] { ++dismissals; };
    }
};

// A view point (y up) as the widget's own (y down).
QPointF at(const TextSelectionView& view, double x, double y) { return {x, view.height() - y}; }

void mouse(TextSelectionView& view, QEvent::Type type, QPointF point, Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent event(type, point, view.mapToGlobal(point), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
}

void key(TextSelectionView& view, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&view, &event);
}

} // namespace

TEST(TextSelectionView, DraggingAcrossLinesSelectsLikeADocument)
{
    TextSelectionView view(twoLines(), false);
    view.resize(400, 300);
    Recorder recorder;
    recorder.attach(view);

    mouse(view, QEvent::MouseButtonPress, at(view, 100, 260)); // word1
    mouse(view, QEvent::MouseMove, at(view, 30, 210));          // word2
    EXPECT_EQ(recorder.selections.back(), "word1\nword2");
    mouse(view, QEvent::MouseMove, at(view, 20, 255));          // back onto word0
    EXPECT_EQ(recorder.selections.back(), "word0 word1");
    mouse(view, QEvent::MouseMove, at(view, 200, 10));          // empty space: the nearest word
    EXPECT_EQ(recorder.selections.back(), "word1\nword2");
    key(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(recorder.copies, 1);
    EXPECT_EQ(recorder.dismissals, 0);

    mouse(view, QEvent::MouseButtonPress, at(view, 300, 100)); // outside every word
    EXPECT_EQ(recorder.dismissals, 1);
}

TEST(TextSelectionView, WhileLoadingOnlyEscapeActs)
{
    TextSelectionView view({}, true);
    view.resize(400, 300);
    Recorder recorder;
    recorder.attach(view);
    mouse(view, QEvent::MouseButtonPress, at(view, 100, 100));
    key(view, Qt::Key_C, Qt::ControlModifier); // nothing selected: not a copy
    EXPECT_EQ(recorder.dismissals, 0);
    EXPECT_EQ(recorder.copies, 0);
    key(view, Qt::Key_Escape);
    EXPECT_EQ(recorder.dismissals, 1);
    EXPECT_TRUE(recorder.selections.empty());
}

TEST(TextSelectionView, PaintsTheSelectedWordsStronger)
{
    TextSelectionView view(twoLines(), false);
    view.resize(400, 300);
    mouse(view, QEvent::MouseButtonPress, at(view, 20, 260));
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const int selected = qAlpha(image.pixel(at(view, 40, 260).toPoint()));
    const int unselected = qAlpha(image.pixel(at(view, 110, 260).toPoint()));
    EXPECT_NEAR(selected, 97, 3);   // 0.38
    EXPECT_NEAR(unselected, 36, 3); // 0.14
    EXPECT_EQ(qAlpha(image.pixel(300, 150)), 0);
}

TEST(TextSelectionView, TheIBeamShowsOverWordsAndEverywhereWhileLoading)
{
    TextSelectionView view(twoLines(), false);
    view.resize(400, 300);
    struct Case {
        QPointF at;
        Qt::CursorShape shape;
    };
    const Case cases[] = {
        {{20, 260}, Qt::IBeamCursor}, // on word0
        {{8, 269}, Qt::IBeamCursor},  // in the margin a hit allows
        {{300, 100}, Qt::ArrowCursor},
    };
    for (const auto& c : cases) {
        mouse(view, QEvent::MouseMove, at(view, c.at.x(), c.at.y()), Qt::NoButton);
        EXPECT_EQ(view.cursor().shape(), c.shape) << c.at.x() << "," << c.at.y();
    }
    TextSelectionView loading({}, true);
    loading.resize(400, 300);
    mouse(loading, QEvent::MouseMove, at(loading, 300, 100), Qt::NoButton);
    EXPECT_EQ(loading.cursor().shape(), Qt::IBeamCursor);
}

TEST(TextSelectionView, TheContextMenuGoesWithAViewRemovedWhileItIsOpen)
{
    // A recognition result, a dismissal or termination replaces or removes the view while
    // its menu is up; the menu must not hold the view's event handler meanwhile.
    QPointer<TextSelectionView> view = new TextSelectionView(twoLines(), false);
    view->resize(400, 300);
    view->show();
    Recorder recorder;
    recorder.attach(*view);
    QTimer::singleShot(0, view, [view] { view->deleteLater(); });

    const QPointF point = at(*view, 20, 260); // word0
    QMouseEvent press(QEvent::MouseButtonPress, point, view->mapToGlobal(point), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    ASSERT_FALSE(view.isNull()) << "the press returned before the view was removed";
    EXPECT_EQ(recorder.selections.back(), "word0");
    QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_FALSE(menu.isNull());
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), "Copy");
    menu->actions().first()->trigger();
    EXPECT_EQ(recorder.copies, 1);

    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull());
    EXPECT_TRUE(menu.isNull()) << "the menu went with its view";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}
