#include "ui/settings/SettingsTabIcons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>


namespace vidmira::ui {

namespace {

// Each symbol drawn on a 32 × 32 grid with a 2.5-unit stroke.
void drawSymbol(QPainter& p, SettingsSymbol symbol)
{
    switch (symbol) {
    case SettingsSymbol::video: // a camera body with its lens cone
        p.drawRoundedRect(QRectF(3, 9, 18, 14), 3, 3);
        p.drawPolygon(QPolygonF({QPointF(21, 14), QPointF(29, 9.5), QPointF(29, 22.5), QPointF(21, 18)}));
        break;
    case SettingsSymbol::tv: // a screen on a stand
        p.drawRoundedRect(QRectF(3, 5, 26, 18), 2.5, 2.5);
        p.drawLine(QPointF(10, 28), QPointF(22, 28));
        p.drawLine(QPointF(16, 23), QPointF(16, 28));
        break;
    case SettingsSymbol::speaker: { // a speaker with two waves
        p.drawPolygon(QPolygonF({QPointF(4, 12), QPointF(9, 12), QPointF(16, 6), QPointF(16, 26), QPointF(9, 20),
                                 QPointF(4, 20)}));
        p.drawArc(QRectF(12, 10, 10, 12), -50 * 16, 100 * 16);
        p.drawArc(QRectF(12, 5, 18, 22), -50 * 16, 100 * 16);
        break;
    }
    case SettingsSymbol::keyboard: // a keyboard with two rows of keys and a space bar
        p.drawRoundedRect(QRectF(2.5, 8, 27, 16), 2.5, 2.5);
        for (int key = 0; key < 5; ++key) {
            p.drawPoint(QPointF(7 + key * 4.5, 13));
            p.drawPoint(QPointF(7 + key * 4.5, 17));
        }
        p.drawLine(QPointF(11, 21), QPointF(21, 21));
        break;
    case SettingsSymbol::sparkles: { // one large four-pointed star and a small one
        auto star = [&p](QPointF c, double r) {
            QPainterPath path;
            path.moveTo(c.x(), c.y() - r);
            path.quadTo(c, QPointF(c.x() + r, c.y()));
            path.quadTo(c, QPointF(c.x(), c.y() + r));
            path.quadTo(c, QPointF(c.x() - r, c.y()));
            path.quadTo(c, QPointF(c.x(), c.y() - r));
            p.drawPath(path);
        };
        star(QPointF(13, 18), 10);
        star(QPointF(25, 7), 4.5);
        break;
    }
    case SettingsSymbol::stethoscope: { // ear tubes, the tube and the chest piece
        QPainterPath tube;
        tube.moveTo(7, 4);
        tube.lineTo(7, 12);
        tube.cubicTo(7, 20, 19, 20, 19, 12);
        tube.lineTo(19, 4);
        tube.moveTo(13, 18);
        tube.cubicTo(13, 28, 25, 29, 25, 21);
        p.drawPath(tube);
        p.drawEllipse(QPointF(25, 18), 3, 3);
        break;
    }
    }
}

} // namespace

QIcon bundledSymbol(SettingsSymbol symbol)
{
    const QColor ink = QGuiApplication::palette().color(QPalette::WindowText);
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 32.0, size / 32.0);
        painter.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        drawSymbol(painter, symbol);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon settingsTabIcon(const QString& themeName, SettingsSymbol fallback)
{
    return QIcon::fromTheme(themeName, bundledSymbol(fallback));
}

} // namespace vidmira::ui
