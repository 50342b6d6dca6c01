#include "dongle/AsciiPlainText.h"

#include <QList>

#include <algorithm>
#include <utility>

namespace vidmira::mirakey {
namespace {

// In this order: the line-end pair must go before the lone carriage return.
const std::pair<QStringView, QStringView> replacements[] = {
    {u"\r\n", u"\n"},  {u"\r", u"\n"},      {u"\u201C", u"\""}, {u"\u201D", u"\""}, {u"\u201E", u"\""},
    {u"\u2018", u"'"}, {u"\u2019", u"'"},   {u"\u201A", u"'"},  {u"\u2014", u"-"},  {u"\u2013", u"-"},
    {u"\u2012", u"-"}, {u"\u2026", u"..."}, {u"\u2022", u"*"},  {u"\u00A0", u" "},
};

bool isCombiningMark(char32_t scalar)
{
    switch (QChar::category(scalar)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// Full-width ASCII forms and the ideographic space, as their ordinary forms.
char32_t narrowed(char32_t scalar)
{
    if (scalar >= 0xFF01 && scalar <= 0xFF5E)
        return scalar - 0xFF01 + 0x21;
    if (scalar == 0x3000)
        return 0x20;
    return scalar;
}

bool isTypeable(char32_t scalar)
{
    return scalar == 9 || scalar == 10 || (scalar >= 32 && scalar <= 126);
}

} // namespace

AsciiPlainText asciiPlainText(const QString& text, qsizetype limitBytes)
{
    QString replaced = text;
    for (const auto& [from, to] : replacements)
        replaced.replace(from.toString(), to.toString());
    const QString decomposed = replaced.normalized(QString::NormalizationForm_D);

    AsciiPlainText result;
    result.bytes.reserve(static_cast<std::size_t>(std::max<qsizetype>(0, std::min(limitBytes, text.toUtf8().size()))));
    for (const char32_t raw : decomposed.toUcs4()) {
        if (isCombiningMark(raw))
            continue; // what is left of an accent is no character of its own
        if (static_cast<qsizetype>(result.bytes.size()) >= limitBytes) {
            result.wasTruncated = true;
            break;
        }
        const char32_t scalar = narrowed(raw);
        if (isTypeable(scalar))
            result.bytes.push_back(static_cast<std::uint8_t>(scalar));
    }
    return result;
}

} // namespace vidmira::mirakey
