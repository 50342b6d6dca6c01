#include "ui/AboutWindow.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace vidmira::ui {

namespace {

constexpr int iconSide = 128;

QPixmap iconPixmap(const QIcon& icon, const QPalette& palette, qreal scale)
{
    if (!icon.isNull() && !icon.availableSizes().isEmpty())
        return icon.pixmap(QSize(iconSide, iconSide), scale);
    // The stand-in symbol: an application tile in the accent colour.
    QPixmap pixmap(QSize(iconSide, iconSide) * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.color(QPalette::Highlight));
    painter.drawRoundedRect(QRectF(8, 8, iconSide - 16, iconSide - 16), 24, 24);
    return pixmap;
}

QLabel* centredLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

AboutWindow::AboutWindow(const AboutContent& content, const QIcon& icon)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    setWindowTitle(content.windowTitle);
    setFixedSize(400, 450);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);

    QPalette light = palette();
    light.setColor(QPalette::WindowText, QColor(245, 245, 245));
    setPalette(light);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(20);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch();

    auto* iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("icon"));
    iconLabel->setFixedSize(iconSide, iconSide);
    iconLabel->setPixmap(iconPixmap(icon, palette(), devicePixelRatioF()));
    iconLabel->setScaledContents(true);
    column->addWidget(iconLabel, 0, Qt::AlignHCenter);

    auto* name = centredLabel(content.name, this);
    name->setObjectName(QStringLiteral("name"));
    QFont nameFont = name->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 2.2);
    nameFont.setBold(true);
    name->setFont(nameFont);
    column->addWidget(name);

    auto* version = centredLabel(content.version, this);
    version->setObjectName(QStringLiteral("version"));
    QPalette dim = version->palette();
    dim.setColor(QPalette::WindowText, QColor(180, 180, 180));
    version->setPalette(dim);
    column->addWidget(version);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setPalette(dim);
    column->addWidget(divider);

    auto* description = centredLabel(content.description, this);
    description->setObjectName(QStringLiteral("description"));
    description->setWordWrap(true);
    column->addWidget(description);

    auto* notice = centredLabel(content.notice, this);
    notice->setObjectName(QStringLiteral("notice"));
    notice->setPalette(dim);
    column->addWidget(notice);

    auto* close = new QPushButton(content.closeTitle, this);
    close->setObjectName(QStringLiteral("close"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    column->addWidget(close, 0, Qt::AlignHCenter);
    column->addStretch();
}

void AboutWindow::paintEvent(QPaintEvent*)
{
    // No desktop offers a portable blur of what lies behind a window: a translucent dark fill.
    QPainter painter(this);
    painter.fillRect(rect(), QColor(28, 28, 30, 235));
}

void AboutWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

AboutWindowPresenter::AboutWindowPresenter(ContentSource content, QIcon icon)
    : content_(std::move(content))
    , icon_(std::move(icon))
{
}

AboutWindowPresenter::~AboutWindowPresenter()
{
    delete window_.data();
}

void AboutWindowPresenter::showAboutWindow()
{
    if (window_ && window_->isVisible()) {
        window_->raise();
        window_->activateWindow();
        return;
    }
    // The closed window is replaced; its texts (the year among them) are read anew.
    delete window_.data();
    window_ = new AboutWindow(content_(), icon_);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window_->move(area.center() - QPoint(window_->width() / 2, window_->height() / 2));
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

QIcon applicationIcon()
{
    const QString resource = QStringLiteral(":/vidmira/vidmira.png");
    if (QFile::exists(resource))
        return QIcon(resource);
    return QIcon::fromTheme(QStringLiteral("vidmira"));
}

} // namespace vidmira::ui
