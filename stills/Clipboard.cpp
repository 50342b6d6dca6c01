#include "stills/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace vidmira::controller {

namespace {

class SystemClipboard final : public Clipboard {
public:
    void setText(const QString& text) override
    {
        if (auto* clipboard = board())
            clipboard->setText(text);
    }
    bool setImage(const QImage& image) override
    {
        auto* clipboard = board();
        if (!clipboard || image.isNull())
            return false;
        clipboard->setImage(image);
        return true;
    }

private:
    // Without a GUI application (a command-line run) there is no clipboard to write to.
    static QClipboard* board() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr; }
};

} // namespace

ClipboardPtr makeSystemClipboard() { return std::make_shared<SystemClipboard>(); }

} // namespace vidmira::controller
