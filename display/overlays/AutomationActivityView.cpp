#include "display/overlays/AutomationActivityView.h"

#include "foundation/AppPreferences.h"
#include "automation/activity/AutomationActivitySource.h"
#include "display/overlays/OverlayDrawing.h"
#include "display/overlays/OverlayGlyphs.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace vidmira {

QString automationBadgeCaption(const std::optional<QString>& description)
{
    if (!description)
        return QStringLiteral("Automation");
    // The badge has one line: a line break in a description reads as a space.
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]+"));
    return QString(*description).replace(lineBreaks, QStringLiteral(" "));
}

AutomationActivityView::AutomationActivityView(QWidget* host, AutomationActivitySource& source,
                                               AppPreferences& preferences)
    : QWidget(host)
    , source_(source)
    , preferences_(preferences)
{
    setFont(mediumOverlayFont(font(), kFontPixelSize));
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    source_.observeActivity(this, [this] { refreshAtTurnEnd(); });
    connect(&preferences_, &AppPreferences::automationShowsActivityChanged, this, &AutomationActivityView::refresh);
    if (host)
        host->installEventFilter(this);
    raise();
    refresh();
}

int AutomationActivityView::glyphSize() const
{
    // A little taller than the letters, as a symbol set in the same text style is.
    return kFontPixelSize + 3;
}

QString AutomationActivityView::shownCaption() const
{
    const QFontMetricsF metrics(font());
    const double textWidth = width() - 2 * kEndSpace - glyphSize() - kSpacing;
    if (metrics.horizontalAdvance(caption_) <= textWidth)
        return caption_;
    return metrics.elidedText(caption_, Qt::ElideRight, std::max(0.0, textWidth));
}

void AutomationActivityView::refreshAtTurnEnd()
{
    // Showing a widget under the pointer asks the X server where the pointer is, a round
    // trip that waits behind the video's pictures; a badge shown and hidden again before
    // anything is painted would make every short request pay it for nothing.
    if (refreshPending_)
        return;
    refreshPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refreshPending_ = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void AutomationActivityView::refresh()
{
    const bool shown = source_.isActive() && preferences_.automationShowsActivity();
    caption_ = automationBadgeCaption(source_.activityDescription());
    QWidget* host = parentWidget();
    if (!shown || !host) {
        hide();
        return;
    }
    const double textWidth = QFontMetricsF(font()).horizontalAdvance(caption_);
    const int natural = 2 * kEndSpace + glyphSize() + kSpacing + int(std::ceil(textWidth));
    const int width = std::min(natural, host->width() / 2);
    setGeometry(host->width() - kInset - width, kInset, width, kHeight);
    update();
    show();
}

bool AutomationActivityView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        refresh();
    return QWidget::eventFilter(watched, event);
}

void AutomationActivityView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPainterPath capsule =
        fillRoundedBackground(painter, rect(), height() / 2.0, QColor::fromRgbF(0, 0, 0, float(kBackgroundAlpha)));
    painter.setClipPath(capsule);
    const int glyph = glyphSize();
    const QRectF glyphBox(kEndSpace, (height() - glyph) / 2.0, glyph, glyph);
    drawOverlayGlyph(painter, OverlayGlyph::sparkles, glyphBox, Qt::white, 1);

    painter.setPen(Qt::white);
    const int textLeft = kEndSpace + glyph + kSpacing;
    painter.drawText(QRect(textLeft, 0, width() - textLeft - kEndSpace, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     shownCaption());
}

} // namespace vidmira
