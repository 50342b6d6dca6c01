#include "display/QtCursorControl.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWidget>

namespace vidmira {

bool QtCursorControl::applicationActive() const
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

bool QtCursorControl::isKeyWindow(const QWidget& view) const
{
    return view.window() != nullptr && view.window()->isActiveWindow();
}

bool QtCursorControl::crosshairShown(const QWidget& view) const
{
    if (const QCursor* override = QGuiApplication::overrideCursor(); override && override->shape() == Qt::CrossCursor)
        return true;
    const QWidget* under = view.childAt(view.mapFromGlobal(QCursor::pos()));
    return (under ? under : &view)->cursor().shape() == Qt::CrossCursor;
}

bool QtCursorControl::pointerInside(const QWidget& view) const
{
    return view.rect().contains(view.mapFromGlobal(QCursor::pos()));
}

void QtCursorControl::hide()
{
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
}

void QtCursorControl::unhide()
{
    QGuiApplication::restoreOverrideCursor();
}

} // namespace vidmira
