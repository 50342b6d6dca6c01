#pragma once

#include <QTimer>
#include <QWidget>

namespace vidmira {

// A circular, indeterminate progress indicator: an arc that turns while it is shown.
class BusyIndicator : public QWidget {
    Q_OBJECT

public:
    // scale enlarges the indicator about its centre (1 is the normal 32-point size).
    explicit BusyIndicator(double scale = 1.0, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double scale_;
    int angle_ = 0;
    QTimer turn_;
};

} // namespace vidmira
