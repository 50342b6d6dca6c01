#pragma once

#include <QUrl>

#include <functional>

namespace vidmira {

// Hands a URL to whatever the desktop has registered for its scheme, without putting it on
// a command line or into a log: it may carry screen text. done runs once, on the main
// thread, with false when nothing could take the URL. Main thread.
class UrlOpener {
public:
    using Done = std::function<void(bool taken)>;

    virtual ~UrlOpener() = default;
    virtual void open(const QUrl& url, Done done) = 0;
};

} // namespace vidmira
