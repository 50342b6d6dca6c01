#include "platform/files/FileNameDate.h"
#include "tests/support/QtPrinters.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

using namespace vidmira::platform;

namespace {

const QDateTime afternoon(QDate(2026, 12, 19), QTime(17, 7, 9));
const QDateTime morning(QDate(2026, 3, 7), QTime(5, 4, 3));

bool isJoiner(QChar c)
{
    return c == u'_' || c == u'-' || c == u',';
}

// What a removed part of the format would leave: a separator at either end, two in a row
// (apart from the one ",_" between date and time), or brackets that are open, unmatched or
// hold nothing.
QString danglingIn(QString text)
{
    if (text.isEmpty())
        return QStringLiteral("empty");
    if (isJoiner(text.front()) || text.front().isSpace() || isJoiner(text.back()) || text.back().isSpace())
        return QStringLiteral("a separator at an end");
    const qsizetype join = text.indexOf(QStringLiteral(",_"));
    if (join < 0)
        return QStringLiteral("no \",_\" between date and time");
    text.remove(join, 2);
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (isJoiner(text[i - 1]) && isJoiner(text[i]))
            return QStringLiteral("two separators in a row");
    }
    const QString pairs[] = {QStringLiteral("()"), QStringLiteral("[]"), QStringLiteral("\uFF08\uFF09"),
                             QStringLiteral("\u3010\u3011")};
    for (const QString& pair : pairs) {
        qsizetype depth = 0;
        qsizetype openedAt = -1;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == pair[0]) {
                ++depth;
                openedAt = i;
            } else if (text[i] == pair[1]) {
                if (--depth < 0)
                    return QStringLiteral("a closing bracket without its opening one");
                QString inside = text.mid(openedAt + 1, i - openedAt - 1);
                inside.remove(u'_').remove(u'-').remove(u',');
                if (inside.isEmpty())
                    return QStringLiteral("an empty bracket");
            }
        }
        if (depth != 0)
            return QStringLiteral("an opening bracket without its closing one");
    }
    return {};
}

TEST(FileNameDate, NoLocaleLeavesASeparatorOrBracketDangling)
{
    const QList<QLocale> locales = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript,
                                                            QLocale::AnyTerritory);
    ASSERT_GT(locales.size(), 500);
    for (const QLocale& locale : locales) {
        for (const QDateTime& moment : {afternoon, morning}) {
            const QString name = fileNameDate(moment, locale);
            SCOPED_TRACE(locale.bcp47Name().toStdString() + " " + name.toStdString());
            EXPECT_EQ(danglingIn(name), QString());
            EXPECT_FALSE(name.contains(u'/') || name.contains(u':') || name.contains(u' '));
            // The seconds are part of it, so two files a minute apart never share a name.
            EXPECT_TRUE(name.contains(locale.toString(moment.time(), QStringLiteral("s"))));
            EXPECT_FALSE(localizedDateText(moment, locale).contains(QStringLiteral("UTC")));
        }
    }
}

TEST(FileNameDate, CommonLocalesKeepTheirShortDateAndMediumTime)
{
    struct Case {
        const char* locale;
        QString text;
        QString fileName;
    };
    const Case cases[] = {
        {"en_US", QStringLiteral("12/19/26, 5:07:09 PM"), QStringLiteral("12-19-26,_5-07-09_PM")},
        {"en_GB", QStringLiteral("19/12/2026, 17:07:09"), QStringLiteral("19-12-2026,_17-07-09")},
        {"de_DE", QStringLiteral("19.12.26, 17:07:09"), QStringLiteral("19.12.26,_17-07-09")},
        {"fr_FR", QStringLiteral("19/12/2026, 17:07:09"), QStringLiteral("19-12-2026,_17-07-09")},
        {"es_ES", QStringLiteral("19/12/26, 17:07:09"), QStringLiteral("19-12-26,_17-07-09")},
        {"zh_CN", QStringLiteral("2026/12/19, 17:07:09"), QStringLiteral("2026-12-19,_17-07-09")},
        // The locale's own dots stay; the colon-made-dash rule has none to change.
        {"da_DK", QStringLiteral("19.12.2026, 17.07.09"), QStringLiteral("19.12.2026,_17.07.09")},
        // Time zones that followed a comma, sat in brackets or came first leave nothing.
        {"be_BY", QStringLiteral("19.12.26, 17:07:09"), QStringLiteral("19.12.26,_17-07-09")},
        {"sq_AL", QStringLiteral("19.12.26, 5:07:09 E PASDITES"), QStringLiteral("19.12.26,_5-07-09_E_PASDITES")},
        {"zh_HK", QStringLiteral("19/12/2026, 下午5:07:09"), QStringLiteral("19-12-2026,_下午5-07-09")},
        {"zh_TW", QStringLiteral("2026/12/19, 下午5:07:09"), QStringLiteral("2026-12-19,_下午5-07-09")},
        {"my_MM", QStringLiteral("၁၉-၁၂-၂၆, ၁၇:၀၇:၀၉"), QStringLiteral("၁၉-၁၂-၂၆,_၁၇-၀၇-၀၉")},
    };
    for (const Case& c : cases) {
        const QLocale locale(QString::fromLatin1(c.locale));
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(localizedDateText(afternoon, locale), c.text);
        EXPECT_EQ(fileNameDate(afternoon, locale), c.fileName);
    }
}

} // namespace
