#pragma once

#include <QUrl>

namespace vidmira {

// Hands a URL to the handler the user registered for its scheme; no shell is involved.
// False when no handler took it. Main thread.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QUrl& url) = 0;
};

// The desktop's URL handler (QDesktopServices).
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override;
};

} // namespace vidmira
