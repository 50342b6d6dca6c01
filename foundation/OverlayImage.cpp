/*
 * Draws a list of text lines into a new image sized to fit them. Each line is first flattened to
 * one row and measured, the widest row and the row count fix the image size, and then the rows are
 * painted from top to bottom.
 */
#include "foundation/OverlayImage.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>

#include <algorithm>

namespace vidmira {
namespace {

// A log line may hold line breaks; the overlay gives each entry one row, so they are
// measured and drawn as blanks.
QString oneRow(const QString& line)
{
    // Changing characters in place detaches this copy from the caller's string. A CR LF pair
    // becomes two blanks.
    QString row = line;
    for (QChar& c : row) {
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return row;
}

} // namespace

QFont overlayFont(int pixelSize)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    // The hint and fixed pitch steer the choice of a substitute when the named family is not
    // installed.
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Medium);
    return font;
}

std::optional<QImage> drawOverlayImage(const QStringList& lines, const OverlayLayout& layout)
{
    const QFont font = overlayFont(layout.fontPixelSize);
    const QFontMetricsF metrics(font);
    const double lineHeight = layout.fontPixelSize + layout.lineGap;

    QStringList rows;
    rows.reserve(lines.size());
    double widest = 0;
    for (const QString& line : lines) {
        rows.append(oneRow(line));
        widest = std::max(widest, metrics.horizontalAdvance(rows.last()));
    }

    // No lines still give an image of the margins alone, such as 20 x 20 for a margin of 10.
    // Fifteen rows at 24 + 5 pixels with that margin are 455 high.
    const int width = static_cast<int>(widest + 2 * layout.margin);
    const int height = static_cast<int>(lineHeight * rows.size() + 2 * layout.margin);
    if (width < 1 || height < 1)
        return std::nullopt;

    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    // A new QImage holds uninitialized pixels, so the fill must come before any drawing.
    image.fill(QColor::fromRgbF(0, 0, 0, 0.75));

    QPainter painter(&image);
    if (!painter.isActive())
        return std::nullopt;
    painter.setFont(font);
    painter.setPen(Qt::white);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QRectF box(layout.margin, layout.margin + i * lineHeight, widest, lineHeight);
        const QString shown = metrics.horizontalAdvance(rows[i]) > widest
            ? metrics.elidedText(rows[i], Qt::ElideRight, widest)
            : rows[i];
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
    }
    // The returned optional is built from image before the locals are destroyed, so painting has
    // to end here explicitly.
    painter.end();
    return image;
}

} // namespace vidmira
