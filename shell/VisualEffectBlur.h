#pragma once

#include <QWidget>

namespace vidmira {

// The dark, heads-up-display background of the launch and about windows. Without a
// compositor nothing behind the window can show through, so it is an even dark tone.
class VisualEffectBlur : public QWidget {
    Q_OBJECT

public:
    explicit VisualEffectBlur(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vidmira
