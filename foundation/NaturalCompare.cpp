/*
 * Compares two names in one parallel walk, taking digit runs as whole numbers and other characters
 * one case-folded unit at a time. The first difference decides.
 */
#include "foundation/NaturalCompare.h"

namespace vidmira {
namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The digits of the run that starts at i, without leading zeros; i moves past the run.
QStringView digitRun(QStringView text, qsizetype& i)
{
    // A run of zeros alone yields an empty view, which makes zero shorter than every other number.
    while (i < text.size() && text[i] == u'0')
        ++i;
    const qsizetype start = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return text.sliced(start, i - start);
}

int sign(qsizetype difference)
{
    return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}

} // namespace

int naturalCompare(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const QStringView x = digitRun(a, i);
            const QStringView y = digitRun(b, j);
            // Without leading zeros the longer run is the larger number, so no conversion is
            // needed and long runs cannot overflow. Equal lengths compare digit by digit.
            if (x.size() != y.size())
                return sign(x.size() - y.size());
            if (const int order = x.compare(y); order != 0)
                return sign(order);
            continue;
        }
        const char16_t x = a[i].toCaseFolded().unicode();
        const char16_t y = b[j].toCaseFolded().unicode();
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // What remains is compared, not the total lengths: "Cam 02" and "Cam 2" are level, while "Cam"
    // comes before "Cam 2".
    return sign((a.size() - i) - (b.size() - j));
}

} // namespace vidmira
