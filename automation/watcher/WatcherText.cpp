#include "automation/watcher/WatcherText.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace vidmira::watchertext {

namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x000A: // line feed
    case 0x000B: // line tabulation
    case 0x000C: // form feed
    case 0x000D: // carriage return
    case 0x0085: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text[i])) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    lines.append(text.mid(start));
    return lines;
}

} // namespace

QString lineKey(const QString& trimmedLine)
{
    return trimmedLine.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

QString newDedupedText(const QString& text, QSet<QString>& seen)
{
    QStringList kept;
    for (const QString& line : splitLines(text)) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        const QString key = lineKey(trimmed);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.append(trimmed);
    }
    return kept.join(QLatin1Char('\n'));
}

QString firstCharacters(const QString& text, qsizetype count)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype taken = 0; taken < count; ++taken) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

QUrl shortcutRunUrl(const QString& name, const QString& text)
{
    const QByteArray encoded = QByteArrayLiteral("shortcuts://run-shortcut?name=") + QUrl::toPercentEncoding(name)
        + QByteArrayLiteral("&input=text&text=") + QUrl::toPercentEncoding(text);
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

} // namespace vidmira::watchertext
