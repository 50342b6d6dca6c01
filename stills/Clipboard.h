#pragma once

#include <QImage>
#include <QString>

#include <memory>

namespace vidmira::controller {

// Where copied text and images go: the desktop's clipboard, or a test's record.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Both replace what the clipboard held. setImage answers whether the image was taken.
    virtual void setText(const QString& text) = 0;
    virtual bool setImage(const QImage& image) = 0;
};
using ClipboardPtr = std::shared_ptr<Clipboard>;

// The desktop's clipboard through Qt; main thread, with a GUI application running.
ClipboardPtr makeSystemClipboard();

} // namespace vidmira::controller
