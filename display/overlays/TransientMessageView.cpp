#include "display/overlays/TransientMessageView.h"

#include "display/overlays/OverlayDrawing.h"
#include "display/overlays/TransientMessageLayout.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vidmira {
namespace {

constexpr int kHorizontalPadding = 18;
constexpr int kVerticalPadding = 11;
const QColor kBackground = QColor::fromRgbF(0, 0, 0, 0.72f);

} // namespace

TransientMessageView::TransientMessageView(const QString& message, QWidget* host)
    : QWidget(host)
    , lines_(transientMessageLines(message))
    , opacity_(1, [this] { update(); })
{
    setFont(mediumOverlayFont(font(), kFontPixelSize));
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    place();
}

QSize TransientMessageView::labelSize() const
{
    const QFontMetricsF metrics(font());
    double width = 0;
    for (const QString& line : lines_)
        width = std::max(width, metrics.horizontalAdvance(line));
    const QFontMetrics whole(font());
    const int height = whole.height() + (int(lines_.size()) - 1) * whole.lineSpacing();
    // Whole pixels, rounded up: a label one fraction of a pixel short would cut its text.
    return {int(std::ceil(width)), height};
}

QStringList TransientMessageView::shownLines() const
{
    const QFontMetricsF metrics(font());
    const double available = width() - 2 * kHorizontalPadding;
    QStringList shown;
    for (const QString& line : lines_) {
        // Too long a line is cut at the card's edge; it never wraps onto the next.
        shown << (metrics.horizontalAdvance(line) <= available
                      ? line
                      : metrics.elidedText(line, Qt::ElideRight, std::max(0.0, available)));
    }
    return shown;
}

void TransientMessageView::place()
{
    if (QWidget* host = parentWidget())
        setGeometry(transientMessageFrame(host->size(), labelSize()));
}

void TransientMessageView::fadeOut(double seconds, std::function<void()> finished)
{
    opacity_.moveTo(0, seconds, ValueRamp::Curve::linear, std::move(finished));
}

void TransientMessageView::paintEvent(QPaintEvent*)
{
    const double opacity = opacity_.value();
    if (opacity <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(opacity);
    fillRoundedBackground(painter, rect(), kCornerRadius, kBackground);

    painter.setPen(Qt::white);
    const QFontMetrics metrics(font());
    const QRect label = rect().adjusted(kHorizontalPadding, kVerticalPadding, -kHorizontalPadding, -kVerticalPadding);
    painter.setClipRect(label);
    int top = label.top();
    for (const QString& line : shownLines()) {
        painter.drawText(QRect(label.left(), top, label.width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                         line);
        top += metrics.lineSpacing();
    }
}

} // namespace vidmira
