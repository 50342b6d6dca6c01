#pragma once

#include <QDate>
#include <QString>

namespace vidmira::ui {

// The texts of the About window, apart from the widgets that show them.
struct AboutContent {
    QString windowTitle;
    QString name;
    QString version;
    QString description;
    QString notice;
    QString closeTitle;
};

// The publisher shown in the notice line when the build names none.
inline const QString defaultPublisher = QStringLiteral("The Vidmira developers");

// "Version " and the build's version, "1.0" when the build carries none; the notice names
// the year of the given day and the publisher (the default one when empty).
AboutContent aboutContent(const QString& buildVersion, const QString& publisher, QDate today);

} // namespace vidmira::ui
