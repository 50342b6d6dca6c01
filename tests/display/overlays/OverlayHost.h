#pragma once

#include "platform/time/VirtualClock.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace vidmira::testing {

// A shown content view of the main window's default size, under virtual time.
class OverlayHostTest : public ::testing::Test {
protected:
    OverlayHostTest()
    {
        // Far from the overlays, so that the real pointer sends them no hover of its own.
        QCursor::setPos(1900, 1070);
        host.setGeometry(0, 0, 1280, 720);
        host.show();
    }

    static void hover(QWidget* widget, bool entering)
    {
        if (entering) {
            QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QCoreApplication::sendEvent(widget, &event);
        } else {
            QEvent event(QEvent::Leave);
            QCoreApplication::sendEvent(widget, &event);
        }
    }

    platform::VirtualClock clock;
    platform::ScopedClock installed{clock};
    QWidget host;
};

} // namespace vidmira::testing
