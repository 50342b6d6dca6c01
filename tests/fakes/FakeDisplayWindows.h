#pragma once

#include "windowsizing/DisplayWindow.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace vidmira::testing {

// A window that records what the sizing code does to it, in order.
class FakeDisplayWindow : public DisplayWindow {
public:
    FakeDisplayWindow(bool main, QRectF frameRect) : main_(main), frame_(frameRect) {}

    bool isMainDisplayWindow() const override { return main_; }
    // As on the desktop: a minimised window counts as not visible.
    bool isVisible() const override { return visible && !minimised; }
    bool isFullScreen() const override { return fullScreen; }
    bool canBecomeKey() const override { return mayBecomeKey; }
    QRectF frame() const override { return frame_; }
    std::optional<QRectF> screenVisibleFrame() const override { return screen; }

    void setContentSize(QSizeF size) override
    {
        frame_.setSize(size);
        calls << QStringLiteral("size %1x%2").arg(size.width()).arg(size.height());
    }
    void setFrameOrigin(QPointF origin) override
    {
        frame_.moveTopLeft(origin);
        calls << QStringLiteral("origin %1,%2").arg(origin.x()).arg(origin.y());
    }
    void setContentAspectRatio(QSize ratio) override
    {
        calls << QStringLiteral("aspect %1:%2").arg(ratio.width()).arg(ratio.height());
    }
    void setContentMinSize(QSize size) override
    {
        calls << QStringLiteral("min %1x%2").arg(size.width()).arg(size.height());
    }
    void makeKeyAndOrderFront() override { calls << QStringLiteral("key"); }
    bool makeContentViewFirstResponder() override
    {
        calls << QStringLiteral("first responder");
        return true;
    }

    bool visible = true;
    bool minimised = false;
    bool fullScreen = false;
    bool mayBecomeKey = true;
    std::optional<QRectF> screen;
    QStringList calls;

private:
    bool main_;
    QRectF frame_;
};

class FakeDisplayWindows : public DisplayWindowSystem {
public:
    std::vector<DisplayWindowPtr> windows() const override { return {list.begin(), list.end()}; }
    std::optional<QRectF> mainScreenVisibleFrame() const override { return mainScreen; }

    std::shared_ptr<FakeDisplayWindow> add(bool main, QRectF frame = {0, 0, 1280, 720})
    {
        auto window = std::make_shared<FakeDisplayWindow>(main, frame);
        list.push_back(window);
        return window;
    }

    std::vector<std::shared_ptr<FakeDisplayWindow>> list;
    std::optional<QRectF> mainScreen;
};

} // namespace vidmira::testing
