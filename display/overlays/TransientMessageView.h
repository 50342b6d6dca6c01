#pragma once

#include "display/overlays/ValueRamp.h"

#include <QStringList>
#include <QWidget>

#include <functional>

namespace vidmira {

// One message on its dark rounded card: white, medium weight, centred, one label line per
// line of the message (two at most), never wrapped. It passes the pointer through to the
// video below. It shows at full opacity at once; only its removal fades.
class TransientMessageView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCornerRadius = 10;
    static constexpr int kFontPixelSize = 15;

    TransientMessageView(const QString& message, QWidget* host);

    const QStringList& lines() const { return lines_; }
    double opacity() const { return opacity_.value(); }
    bool isFading() const { return opacity_.isMoving(); }

    // The label's own size, before the container limits its width.
    QSize labelSize() const;

    // The lines as drawn: each cut to the label's width when the container is narrower.
    QStringList shownLines() const;

    // Places the card in its host again, for a new host size.
    void place();

    void fadeOut(double seconds, std::function<void()> finished);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList lines_;
    ValueRamp opacity_;
};

} // namespace vidmira
