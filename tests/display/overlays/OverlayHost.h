#pragma once

#include "platform/time/VirtualClock.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace vidmira::testing {

// A shown content view of the main window's default size, under virtual time. The tests
// never run the event loop, so the real pointer cannot hover the overlays behind their back;
// hover comes only from the events a test sends.
class OverlayHostTest : public ::testing::Test {
protected:
    OverlayHostTest()
    {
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
