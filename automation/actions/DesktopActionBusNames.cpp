#include "automation/actions/DesktopActionBusNames.h"

#include <QStringList>

namespace vidmira {

DesktopActionBusNames desktopActionBusNames(const QString& applicationIdentifier)
{
    QStringList elements;
    for (QString element : applicationIdentifier.split(u'.', Qt::SkipEmptyParts)) {
        for (QChar& c : element) {
            const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
            if (!allowed)
                c = u'_';
        }
        if (element.front().isDigit())
            element.prepend(u'_');
        elements.append(element);
    }
    // A bus name needs two elements at least.
    if (elements.isEmpty())
        elements.append(QStringLiteral("Vidmira"));
    if (elements.size() == 1)
        elements.prepend(QStringLiteral("app"));
    const QString service = elements.join(u'.');
    const QString interface = service + QStringLiteral(".Actions");
    return {service, u'/' + elements.join(u'/') + QStringLiteral("/Actions"), interface,
            interface + QStringLiteral(".Error")};
}

} // namespace vidmira
