#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>

class QMenuBar;
class QWidget;

namespace vidmira::ui {

// A menu bar inside a frameless window that shows only while the pointer rests on the
// window's top edge, and hides again once the pointer has left it with every menu closed.
// It carries the same menus as the application's menu bar. Keys are left alone: with a
// dongle ready, every key belongs to the target.
class MenuBarReveal : public QObject {
    Q_OBJECT

public:
    MenuBarReveal(QWidget& window, QMenuBar& source);

    // Where the pointer is, in the window's coordinates.
    void pointerMovedTo(QPoint position);
    QMenuBar* bar() const { return bar_; }

    // The band along the top edge that reveals the bar.
    static constexpr int revealBand = 3;

private:
    QWidget& window_;
    QMenuBar* bar_;
    QTimer poll_;
};

} // namespace vidmira::ui
