#pragma once

#include "display/overlays/ValueRamp.h"
#include "display/overlays/PictureInPicture.h"
#include "display/overlays/WindowControlLooks.h"

#include <QWidget>

#include <array>

namespace vidmira {

class ControlButton;
class WindowControlsTarget;

// The title-bar replacement of the borderless main window: a dark pill with the quit,
// minimise, full-screen and picture-in-picture buttons in the top-left corner of its host
// (the content view, above the video). It is invisible until the pointer rests over it,
// fades in over half a second and vanishes at once when the pointer leaves. It reads the
// window's state whenever its hover changes instead of observing the window, so a change
// made while it is hidden shows when the pointer next enters it.
class WindowControls : public QWidget {
    Q_OBJECT
public:
    // The hosting area: 10 points in from the host's top-left corner, 160 × 50; the pill
    // takes 156 of those 160 points, centred.
    static constexpr int kInset = 10;
    static constexpr int kAreaWidth = 160;
    static constexpr int kHeight = 50;
    static constexpr int kEndSpace = 14;
    static constexpr int kSpacing = 8;
    static constexpr int kBarWidth = 2 * kEndSpace + 4 * 26 + 3 * kSpacing;
    static constexpr double kFadeInSeconds = 0.5;

    // host is the content view; target and pipState outlive this widget.
    WindowControls(QWidget* host, WindowControlsTarget& target, PipState& pipState = mainWindowPipState());

    bool isHovering() const { return hovering_; }
    double barOpacity() const { return opacity_.value(); }
    ControlButton* button(WindowControl control) const;

    // The pill's place in its host's coordinates.
    static QRect frameInHost();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);
    void refreshLooks();
    void opacityChanged();
    bool inFullScreen() const;
    void run(WindowControl control);

    WindowControlsTarget& target_;
    PipState& pipState_;
    bool hovering_ = false;
    ValueRamp opacity_;
    std::array<ControlButton*, 4> buttons_{};
};

} // namespace vidmira
