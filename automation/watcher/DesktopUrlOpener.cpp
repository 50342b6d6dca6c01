#include "automation/watcher/UrlOpener.h"

#include <QDesktopServices>

namespace vidmira {

bool DesktopUrlOpener::open(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace vidmira
