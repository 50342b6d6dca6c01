#include "app/QtDisplayWindows.h"

#include "app/AlwaysKeyWindow.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace vidmira {

namespace {

QPoint rounded(QPointF point)
{
    return {static_cast<int>(std::lround(point.x())), static_cast<int>(std::lround(point.y()))};
}

class QtDisplayWindow final : public DisplayWindow {
public:
    explicit QtDisplayWindow(QWidget* widget) : widget_(widget) {}

    bool isMainDisplayWindow() const override { return mainWindow() != nullptr; }
    bool isVisible() const override { return widget_ && widget_->isVisible(); }
    bool isFullScreen() const override { return widget_ && widget_->isFullScreen(); }
    bool canBecomeKey() const override
    {
        return widget_ && (mainWindow() || !widget_->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    }

    QRectF frame() const override { return widget_ ? QRectF(widget_->frameGeometry()) : QRectF(); }
    std::optional<QRectF> screenVisibleFrame() const override
    {
        if (!widget_ || !widget_->screen())
            return std::nullopt;
        return QRectF(widget_->screen()->availableGeometry());
    }

    void setContentSize(QSizeF size) override
    {
        const QSize whole(static_cast<int>(size.width()), static_cast<int>(size.height()));
        if (auto* window = mainWindow())
            window->setContentSize(whole);
        else if (widget_)
            widget_->resize(whole);
    }
    void setFrameOrigin(QPointF origin) override
    {
        if (auto* window = mainWindow())
            window->setFrameOrigin(rounded(origin));
        else if (widget_)
            widget_->move(rounded(origin));
    }
    void setContentAspectRatio(QSize ratio) override
    {
        if (auto* window = mainWindow())
            window->setContentAspectRatio(ratio);
    }
    void setContentMinSize(QSize size) override
    {
        if (auto* window = mainWindow())
            window->setContentMinSize(size);
        else if (widget_)
            widget_->setMinimumSize(size);
    }

    void makeKeyAndOrderFront() override
    {
        if (!widget_)
            return;
        if (widget_->isMinimized())
            widget_->showNormal();
        widget_->show();
        widget_->raise();
        widget_->activateWindow();
    }
    bool makeContentViewFirstResponder() override
    {
        if (!widget_)
            return false;
        QWidget* content = mainWindow() ? mainWindow()->contentView() : widget_.data();
        if (!content)
            return false;
        content->setFocus(Qt::OtherFocusReason);
        return true;
    }

private:
    AlwaysKeyWindow* mainWindow() const { return qobject_cast<AlwaysKeyWindow*>(widget_.data()); }

    QPointer<QWidget> widget_;
};

} // namespace

std::vector<QWidget*> QtDisplayWindows::orderedTopLevelWidgets()
{
    const QWindowList order = QGuiApplication::allWindows();
    std::vector<std::pair<qsizetype, QWidget*>> ranked;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isWindow())
            continue;
        const qsizetype index = widget->windowHandle() ? order.indexOf(widget->windowHandle()) : -1;
        ranked.emplace_back(index < 0 ? order.size() : index, widget);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<QWidget*> widgets;
    for (const auto& [index, widget] : ranked)
        widgets.push_back(widget);
    return widgets;
}

std::vector<DisplayWindowPtr> QtDisplayWindows::windows() const
{
    std::vector<DisplayWindowPtr> result;
    for (QWidget* widget : orderedTopLevelWidgets())
        result.push_back(std::make_shared<QtDisplayWindow>(widget));
    return result;
}

std::optional<QRectF> QtDisplayWindows::mainScreenVisibleFrame() const
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return QRectF(screen->availableGeometry());
    return std::nullopt;
}

} // namespace vidmira
