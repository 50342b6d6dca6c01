#include "automation/AutomationTextLines.h"

#include <QRegularExpression>

namespace vidmira {

QString normalizedLineKey(const QString& line)
{
    // QString::simplified() folds every Unicode whitespace run, line breaks included.
    return line.simplified().toLower();
}

void appendUniqueLines(const QString& text, QStringList& lines, QSet<QString>& seen)
{
    static const QRegularExpression newline(QStringLiteral("[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    for (const QString& piece : text.split(newline)) {
        const QString trimmed = piece.trimmed();
        if (trimmed.isEmpty())
            continue;
        const QString key = normalizedLineKey(trimmed);
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        lines.append(trimmed);
    }
}

bool shouldRecognizeFrame(const TextRecognitionPace& pace, const FrameFingerprint& fingerprint, double now,
                          double refreshInterval)
{
    const bool unchanged = pace.lastFingerprint
                           && frameFingerprintDifference(*pace.lastFingerprint, fingerprint) < textFrameChangeThreshold;
    const bool recent = pace.lastRecognition && now - *pace.lastRecognition < refreshInterval;
    return !(recent && unchanged);
}

} // namespace vidmira
