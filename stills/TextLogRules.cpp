/*
 * Splits recognised text into lines and decides whether a line repeats one of an earlier list.
 * textLogRepeatOf scans that list in order, scoring each pair by the words shared over the words
 * in either line.
 */
#include "stills/TextLogRules.h"

#include <QSet>

namespace vidmira::controller {

namespace {

bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

QSet<QString> wordSet(const QString& text)
{
    QSet<QString> words;
    // Decomposing makes a precomposed é and an e with a combining accent the same word.
    for (const auto& word : text.split(u' ', Qt::SkipEmptyParts))
        words.insert(word.normalized(QString::NormalizationForm_D));
    return words;
}

} // namespace

QStringList textLogLines(const QString& text)
{
    QStringList lines;
    QString current;
    for (const QChar c : text) {
        // A carriage return and line feed pair acts as one break: the second finds current empty.
        if (isNewline(c)) {
            if (!current.isEmpty())
                lines.append(std::exchange(current, {}));
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        lines.append(current);
    return lines;
}

std::optional<double> textLogWordOverlap(const QString& a, const QString& b)
{
    const QSet<QString> first = wordSet(a);
    const QSet<QString> second = wordSet(b);
    const QSet<QString> all = QSet<QString>(first).unite(second);
    if (all.isEmpty())
        return std::nullopt;
    const QSet<QString> shared = QSet<QString>(first).intersect(second);
    return double(shared.size()) / double(all.size());
}

std::optional<qsizetype> textLogRepeatOf(const QString& line, const QStringList& previous)
{
    for (qsizetype i = 0; i < previous.size(); ++i) {
        const auto overlap = textLogWordOverlap(line, previous[i]);
        // Six shared words of seven (about 0.857) make a repeat; 17 of 20 (0.85) do not.
        if (overlap && *overlap > textLogRepeatThreshold)
            return i;
    }
    return std::nullopt;
}

} // namespace vidmira::controller
