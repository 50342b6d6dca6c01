#pragma once

#include <QString>

namespace vidmira {

// Where the desktop automation actions live on the session bus, made from the application
// identifier: its dot-separated elements, each with characters the bus does not allow
// turned into "_" and a leading digit guarded by one, name the service ("a.b.C"), the
// object ("/a/b/C/Actions") and, with ".Actions", the interface.
struct DesktopActionBusNames {
    QString service;
    QString path;
    QString interface;
    // The prefix of the errors the methods answer with.
    QString errorPrefix;
};

DesktopActionBusNames desktopActionBusNames(const QString& applicationIdentifier);

} // namespace vidmira
