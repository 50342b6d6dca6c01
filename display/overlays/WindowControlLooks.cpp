#include "display/overlays/WindowControlLooks.h"

namespace vidmira {
namespace {

// The desktop palette's red, yellow, green and blue.
const QColor kRed(255, 59, 48);
const QColor kYellow(255, 204, 0);
const QColor kGreen(40, 205, 65);
const QColor kBlue(0, 122, 255);

constexpr double kUnavailableAlpha = 0.3;
constexpr double kGlyphBlend = 0.6;

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

ControlButtonLook controlButtonLook(WindowControl control, bool fullScreen, bool inPip)
{
    switch (control) {
    case WindowControl::quit:
        return {kRed, OverlayGlyph::xmark, QStringLiteral("Close the app"), false};
    case WindowControl::minimize:
        if (fullScreen)
            return {withAlpha(kYellow, kUnavailableAlpha), OverlayGlyph::minus,
                    QStringLiteral("Minimize not available in fullscreen"), true};
        return {kYellow, OverlayGlyph::minus, QStringLiteral("Minimize window"), false};
    case WindowControl::fullScreen:
        return {kGreen, OverlayGlyph::zoomIcon, QStringLiteral("Toggle fullscreen mode"), false};
    case WindowControl::pictureInPicture: {
        const OverlayGlyph glyph = inPip ? OverlayGlyph::pipExit : OverlayGlyph::pipEnter;
        if (fullScreen)
            return {withAlpha(kBlue, kUnavailableAlpha), glyph,
                    QStringLiteral("Picture-in-Picture not available in fullscreen"), true};
        return {kBlue, glyph,
                inPip ? QStringLiteral("Restore from PiP") : QStringLiteral("Shrink to Picture-in-Picture"), false};
    }
    }
    return {};
}

QColor glyphColor(const QColor& fill)
{
    if (!fill.isValid())
        return Qt::black;
    const QColor rgb = fill.toRgb();
    const double keep = 1 - kGlyphBlend;
    return QColor::fromRgbF(float(rgb.redF() * keep), float(rgb.greenF() * keep), float(rgb.blueF() * keep),
                            float(rgb.alphaF() * keep + kGlyphBlend));
}

} // namespace vidmira
