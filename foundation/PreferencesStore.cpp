/*
 * Turns the loosely typed values of a store into a Boolean, integer, double, text or data. Each
 * reader fetches the value once through the virtual value() and chooses a conversion by its exact
 * type. Texts matter as much as numbers here, because QSettings gives back numbers and Booleans
 * from an INI file as text. A value of a kind that a reader does not handle gives false, 0 or an
 * absent result.
 */
#include "foundation/PreferencesStore.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vidmira {
namespace {

// Bool is left out on purpose: the readers treat it apart, for instance to give "1" instead of
// "true" as its text.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isWholeNumber(const QVariant& value)
{
    return isNumber(value) && value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float;
}

// The position after leading blanks and an optional sign; negative tells a minus sign.
qsizetype skipBlanksAndSign(const QString& text, bool& negative)
{
    // Only one sign is taken. For "  -12" the result is 3 with negative set; for "--5" it is 1,
    // and the second minus then ends the number for textAsInteger, which gives 0.
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    return i;
}

// True for a text that starts, after blanks, a sign and zeros, with Y, y, T, t or 1-9:
// "YES", "true", "1" and "0.5" are true, "NO", "false", "0" and "" false.
bool textAsBool(const QString& text)
{
    bool negative = false;
    qsizetype i = skipBlanksAndSign(text, negative);
    // Zeros are passed over so that "007" is true while "000" runs to the end and is false.
    while (i < text.size() && text[i] == u'0')
        ++i;
    if (i >= text.size())
        return false;
    const char16_t c = text[i].unicode();
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

// The leading decimal integer of the text, saturated to the 64-bit range; 0 without one.
qint64 textAsInteger(const QString& text)
{
    bool negative = false;
    qsizetype i = skipBlanksAndSign(text, negative);
    qint64 result = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const int digit = text[i].unicode() - u'0';
        // Negative numbers are built downwards from 0, since the lowest value has no positive
        // counterpart in 64 bits. The limit is tested before the multiplication, because signed
        // overflow is undefined.
        if (negative) {
            if (result < (std::numeric_limits<qint64>::min() + digit) / 10)
                return std::numeric_limits<qint64>::min();
            result = result * 10 - digit;
        } else {
            // With 922337203685477580 so far, a next digit 7 gives exactly the maximum, while 8
            // makes the bound 922337203685477579 and saturates.
            if (result > (std::numeric_limits<qint64>::max() - digit) / 10)
                return std::numeric_limits<qint64>::max();
            result = result * 10 + digit;
        }
    }
    return result;
}

// The longest leading number of the text, read without regard to the locale; 0 without one.
double textAsDouble(const QString& text)
{
    const std::string bytes = text.trimmed().toStdString();
    const char* first = bytes.data();
    const char* last = first + bytes.size();
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are removed first.
    // What follows the number is ignored: "2.5x" gives 2.5.
    if (first != last && *first == '+')
        ++first;
    double result = 0;
    const auto [end, error] = std::from_chars(first, last, result);
    // A number beyond the range of double, such as "1e999", is an error too and gives 0.
    return error == std::errc() ? result : 0;
}

// Casting a double outside the 64-bit range is undefined, so the ends are handled first. The bound
// is 2^63, as the maximum 2^63 - 1 has no exact double. Within the range the fraction is cut off:
// 2.9 gives 2 and -2.9 gives -2.
qint64 saturatedInteger(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (value <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

} // namespace

bool PreferencesStore::boolValue(const QString& key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumber(v))
        return v.toDouble() != 0;
    if (v.typeId() == QMetaType::QString)
        return textAsBool(v.toString());
    return false;
}

qint64 PreferencesStore::integerValue(const QString& key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    // The unsigned 64-bit kinds come before the other whole numbers, since a value above the
    // signed maximum would turn negative in toLongLong.
    if (v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong)
        return v.toULongLong() > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                              : v.toLongLong();
    if (isWholeNumber(v))
        return v.toLongLong();
    if (isNumber(v))
        return saturatedInteger(v.toDouble());
    if (v.typeId() == QMetaType::QString)
        return textAsInteger(v.toString());
    return 0;
}

double PreferencesStore::doubleValue(const QString& key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (isNumber(v))
        return v.toDouble();
    if (v.typeId() == QMetaType::QString)
        return textAsDouble(v.toString());
    return 0;
}

std::optional<QString> PreferencesStore::stringValue(const QString& key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (isWholeNumber(v))
        return v.toString();
    // The shortest text that reads back as the same double, so 59.94 gives "59.94" and no trailing
    // digits.
    if (isNumber(v))
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return std::nullopt;
}

// QSettings marks a byte array in an INI file and restores it as one, so the kind survives a
// restart. The same characters stored as plain text are not accepted.
std::optional<QByteArray> PreferencesStore::dataValue(const QString& key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return std::nullopt;
}

} // namespace vidmira
