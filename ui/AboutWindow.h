#pragma once

#include "ui/AboutContent.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace vidmira::ui {

// The About window: icon, name, version, description, notice line and "Close".
class AboutWindow : public QWidget {
    Q_OBJECT

public:
    // An icon without any image is replaced by a symbol in the accent colour.
    AboutWindow(const AboutContent& content, const QIcon& icon);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The window moves when its background (or a text on it) is dragged.
    void mousePressEvent(QMouseEvent* event) override;
};

// Keeps a single About window in use: while one is visible, asking again only brings it
// to the front; a closed one is replaced by a fresh window.
class AboutWindowPresenter {
public:
    using ContentSource = std::function<AboutContent()>;
    AboutWindowPresenter(ContentSource content, QIcon icon);
    ~AboutWindowPresenter();

    void showAboutWindow();
    AboutWindow* window() const { return window_; }

private:
    ContentSource content_;
    QIcon icon_;
    QPointer<AboutWindow> window_;
};

// The application's icon as installed with it, from the resources or the icon theme.
QIcon applicationIcon();

} // namespace vidmira::ui
