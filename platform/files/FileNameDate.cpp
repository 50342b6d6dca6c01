#include "platform/files/FileNameDate.h"

#include <vector>

namespace vidmira::platform {

namespace {

// One element of a time format: a field (a run of one format letter, or an am/pm marker)
// or literal text, quoted literals kept with their quotes.
struct Piece {
    QString text;
    bool field = false;
    bool quoted = false;
};

bool isFieldLetter(QChar c)
{
    return c == u'h' || c == u'H' || c == u'm' || c == u's' || c == u'z' || c == u't';
}

std::vector<Piece> piecesOf(const QString& format)
{
    std::vector<Piece> pieces;
    const auto appendLiteral = [&pieces](QChar c) {
        if (pieces.empty() || pieces.back().field || pieces.back().quoted)
            pieces.push_back({});
        pieces.back().text.append(c);
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            // Up to the closing quote; a doubled quote inside stands for one.
            qsizetype end = i + 1;
            while (end < format.size()) {
                if (format[end] == u'\'' && end + 1 < format.size() && format[end + 1] == u'\'')
                    end += 2;
                else if (format[end] == u'\'')
                    break;
                else
                    ++end;
            }
            pieces.push_back({format.mid(i, end + 1 - i), false, true});
            i = end + 1;
        } else if (isFieldLetter(c)) {
            qsizetype end = i;
            while (end < format.size() && format[end] == c)
                ++end;
            pieces.push_back({format.mid(i, end - i), true, false});
            i = end;
        } else if (c == u'A' || c == u'a') {
            const bool pair = i + 1 < format.size() && (format[i + 1] == u'P' || format[i + 1] == u'p');
            pieces.push_back({format.mid(i, pair ? 2 : 1), true, false});
            i += pair ? 2 : 1;
        } else if (c == u'B') {
            // Some locales name the part of the day with a letter this Qt does not know and
            // would print as it stands; the am/pm marker is the nearest it writes.
            pieces.push_back({QStringLiteral("AP"), true, false});
            ++i;
        } else {
            appendLiteral(c);
            ++i;
        }
    }
    return pieces;
}

bool isSeparator(QChar c)
{
    return c.isSpace() || c == u',' || c == u'\x060C' || c == u'\x3001' || c == u'\xFF0C';
}

QChar closingBracket(QChar opening)
{
    if (opening == u'(')
        return u')';
    if (opening == u'[')
        return u']';
    return {};
}

// The locale's long time without its time zone, which is the medium form: the zone goes
// with the brackets around it and the separators that joined it to the rest.
QString mediumTimeFormat(const QLocale& locale)
{
    std::vector<Piece> pieces = piecesOf(locale.timeFormat(QLocale::LongFormat));
    const auto literalAt = [&pieces](qsizetype index) -> Piece* {
        if (index < 0 || index >= qsizetype(pieces.size()) || pieces[index].field || pieces[index].quoted)
            return nullptr;
        return &pieces[index];
    };
    for (qsizetype zone = 0; zone < qsizetype(pieces.size());) {
        if (!pieces[zone].field || !pieces[zone].text.startsWith(u't')) {
            ++zone;
            continue;
        }
        Piece* before = literalAt(zone - 1);
        Piece* after = literalAt(zone + 1);
        if (before && after) {
            const QString opening = before->text.trimmed();
            const QString closing = after->text.trimmed();
            const QChar close = opening.isEmpty() ? QChar() : closingBracket(opening.back());
            if (!close.isNull() && !closing.isEmpty() && closing.front() == close) {
                before->text.truncate(before->text.lastIndexOf(opening.back()));
                after->text.remove(0, after->text.indexOf(close) + 1);
            }
        }
        pieces.erase(pieces.begin() + zone);
        // What joined the zone to the field after it goes with it; a zone at the end takes
        // what joined it to the field before.
        bool fieldAfter = false;
        for (qsizetype i = zone; i < qsizetype(pieces.size()); ++i)
            fieldAfter = fieldAfter || pieces[i].field;
        if (Piece* next = literalAt(zone); next && fieldAfter) {
            while (!next->text.isEmpty() && isSeparator(next->text.front()))
                next->text.remove(0, 1);
        } else if (!fieldAfter) {
            for (qsizetype i = qsizetype(pieces.size()) - 1; i >= 0; --i) {
                Piece* tail = literalAt(i);
                if (!tail)
                    break;
                while (!tail->text.isEmpty() && isSeparator(tail->text.back()))
                    tail->text.chop(1);
                if (!tail->text.isEmpty())
                    break;
            }
        }
    }
    QString format;
    for (const Piece& piece : pieces)
        format += piece.text;
    return format;
}

} // namespace

QString localizedDateText(const QDateTime& moment, const QLocale& locale)
{
    return locale.toString(moment.date(), QLocale::ShortFormat) + QStringLiteral(", ")
           + locale.toString(moment.time(), mediumTimeFormat(locale));
}

QString fileNameDate(const QDateTime& moment, const QLocale& locale)
{
    QString text = localizedDateText(moment, locale);
    text.replace(u'/', u'-');
    text.replace(u':', u'-');
    text.replace(u' ', u'_');
    return text;
}

} // namespace vidmira::platform
