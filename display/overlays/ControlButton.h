#pragma once

#include "display/overlays/ValueRamp.h"
#include "display/overlays/WindowControlLooks.h"

#include <QAbstractButton>

namespace vidmira {

// One round button of the window controls: a 26-point disc in its colour, and on hover
// its glyph in the colour darkened towards black, fading in and out over a quarter
// second. A disabled button keeps its look, never shows the glyph and ignores hover, but
// a click still emits clicked(): the action decides what a click does in each state.
class ControlButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kDiameter = 26;
    static constexpr double kGlyphBox = 18;
    static constexpr double kGlyphFadeSeconds = 0.25;

    explicit ControlButton(QWidget* parent = nullptr);

    void setLook(const ControlButtonLook& look);
    const ControlButtonLook& look() const { return look_; }

    // The whole bar's opacity, which this button's painting is multiplied by.
    void setBarOpacity(double opacity);

    bool isHovering() const { return hovering_; }
    double glyphOpacity() const { return glyphOpacity_.value(); }

    QSize sizeHint() const override { return {kDiameter, kDiameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);

    ControlButtonLook look_;
    bool hovering_ = false;
    double barOpacity_ = 1;
    ValueRamp glyphOpacity_;
};

} // namespace vidmira
