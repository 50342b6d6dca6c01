#pragma once

#include <QImage>
#include <QSize>

namespace vidmira::bench {

// A picture with what effects act on: colour bars, a grey ramp, fine lines, hard edges
// and text. Needs a GUI application for the text (the offscreen platform will do).
QImage makeTestCard(QSize size);

} // namespace vidmira::bench
