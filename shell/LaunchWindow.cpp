/*
 * Builds one page per LaunchScreen value and stacks them, so that changing the screen only changes
 * which page is on top. The window decides nothing itself: its owner chooses the screen and shows
 * the window, and the window reports Try Again clicks and its own closing through signals. The
 * text of the current screen is read back from the labels.
 */
#include "shell/LaunchWindow.h"

#include "shell/BusyIndicator.h"
#include "shell/VisualEffectBlur.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWindow>

namespace vidmira {

namespace {

QFont headlineFont()
{
    QFont font;
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    return font;
}

// The equal stretches above and below keep the content in the middle of the page. The page has no
// parent yet; adding it to the stack gives it one.
QWidget* centred(QWidget* content, int spacing)
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setSpacing(spacing);
    column->addStretch();
    column->addWidget(content, 0, Qt::AlignHCenter);
    column->addStretch();
    return page;
}

} // namespace

LaunchWindow::LaunchWindow()
{
    setWindowTitle(QString::fromUtf8(launchtext::title));
    setFixedSize(contentSize);

    auto* background = new VisualEffectBlur(this);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(background);
    // The stack is laid out inside the blurred background, so the pages become its children and
    // are drawn over it.
    screens_ = new QStackedLayout(background);

    // Pages are stored at the index of their enum value, which setScreen uses to find them. A new
    // LaunchScreen value needs its own page and a larger array.
    pages_[static_cast<int>(LaunchScreen::waiting)] = centred(new BusyIndicator(1.5), 24);

    auto* permission = new QWidget;
    auto* column = new QVBoxLayout(permission);
    column->setSpacing(12);
    column->addStretch();
    permissionHeadline_ = new QLabel(QString::fromUtf8(launchtext::permissionHeadline));
    permissionHeadline_->setFont(headlineFont());
    permissionHeadline_->setStyleSheet(QStringLiteral("color: white;"));
    column->addWidget(permissionHeadline_, 0, Qt::AlignHCenter);
    auto* callout = new QLabel(QString::fromUtf8(launchtext::permissionCallout));
    callout->setWordWrap(true);
    callout->setAlignment(Qt::AlignHCenter);
    // A centred label gets its size hint, not the height its wrapped lines need: ask for it.
    callout->setFixedWidth(340);
    // The height is asked for at the same 340 as the fixed width, after the text and word wrap are
    // set; change both numbers together.
    callout->setMinimumHeight(callout->heightForWidth(340));
    callout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    callout->setStyleSheet(QStringLiteral("color: rgb(170, 170, 170);"));
    column->addWidget(callout, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    auto* tryAgain = new QPushButton(QString::fromUtf8(launchtext::tryAgain));
    connect(tryAgain, &QPushButton::clicked, this, &LaunchWindow::tryAgainClicked);
    buttons->addWidget(tryAgain);
    buttons->addStretch();
    column->addLayout(buttons);
    column->addStretch();
    pages_[static_cast<int>(LaunchScreen::permission)] = permission;

    pages_[static_cast<int>(LaunchScreen::deviceProgress)] = centred(new BusyIndicator(1.0), 0);

    noDevicesLabel_ = new QLabel(QString::fromUtf8(launchtext::noDevices));
    noDevicesLabel_->setFont(headlineFont());
    noDevicesLabel_->setStyleSheet(QStringLiteral("color: gray;"));
    pages_[static_cast<int>(LaunchScreen::noDevices)] = centred(noDevicesLabel_, 0);

    // Every page must be in the stack before setScreen makes one of them current.
    for (QWidget* page : pages_)
        screens_->addWidget(page);
    setScreen(LaunchScreen::waiting);

    // Centred where a window manager would place it; without one it would sit at 0, 0.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // The offset of the available area keeps the window clear of panels. With an area of 1920
        // by 1040 starting at 0, 40, the 600 by 400 window goes to 660, 360.
        move(available.x() + (available.width() - width()) / 2, available.y() + (available.height() - height()) / 2);
    }
}

void LaunchWindow::setScreen(LaunchScreen screen)
{
    screen_ = screen;
    screens_->setCurrentWidget(pages_[static_cast<int>(screen)]);
}

QString LaunchWindow::shownText() const
{
    switch (screen_) {
    case LaunchScreen::permission:
        return permissionHeadline_->text();
    case LaunchScreen::noDevices:
        return noDevicesLabel_->text();
    case LaunchScreen::waiting:
    case LaunchScreen::deviceProgress:
        break;
    }
    return {};
}

void LaunchWindow::mousePressEvent(QMouseEvent* event)
{
    // The window moves when its background is dragged.
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    // Other buttons, a window without a native handle yet, and platforms that refuse a system move
    // get the default handling.
    QWidget::mousePressEvent(event);
}

// The signal follows an accepted close only, and also follows a close() made from code, not just
// one by the user.
void LaunchWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

} // namespace vidmira
