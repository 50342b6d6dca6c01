#include "automation/ClientLogText.h"

namespace vidmira {

QString clientLogText(const QString& text)
{
    constexpr qsizetype limit = 200;
    QString result;
    for (const QChar c : text) {
        if (result.size() >= limit)
            break;
        if (c == u'\n')
            result += QStringLiteral("\\n");
        else if (c == u'\r')
            result += QStringLiteral("\\r");
        else if (c == u'\t')
            result += QStringLiteral("\\t");
        else if (c == u'\\')
            result += QStringLiteral("\\\\");
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
                 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            result += QStringLiteral("\\u{%1}").arg(c.unicode(), 4, 16, QChar(u'0'));
        else
            result += c;
    }
    return result.left(limit);
}

} // namespace vidmira
