#include "dongle/MirakeyDevice.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace vidmira {
namespace {

using State = MirakeyConnectionState;

QUuid id(int n)
{
    return QUuid(QStringLiteral("00000000-0000-0000-0000-0000000000%1").arg(n, 2, 10, QChar(u'0')));
}

QStringList names(const MirakeyDeviceList& rows)
{
    QStringList result;
    for (const auto& row : rows)
        result.append(row.name);
    return result;
}

TEST(MirakeyCatalogueTest, NewRowsAreSortedByNameAsAFileBrowserDoes)
{
    MirakeyDeviceList rows;
    EXPECT_TRUE(catalogue::upsert(rows, id(1), QStringLiteral("Mirakey 10"), State::disconnected));
    EXPECT_TRUE(catalogue::upsert(rows, id(2), QStringLiteral("mirakey 2"), State::disconnected));
    EXPECT_TRUE(catalogue::upsert(rows, id(3), QStringLiteral("Desk"), State::disconnected));
    EXPECT_EQ(names(rows), (QStringList{"Desk", "mirakey 2", "Mirakey 10"}));

    // Equal names keep the order in which they were found.
    catalogue::upsert(rows, id(4), QStringLiteral("Desk"), State::disconnected);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].id, id(3));
    EXPECT_EQ(rows[1].id, id(4));
}

TEST(MirakeyCatalogueTest, RediscoveryRenamesInPlaceAndKeepsABusyState)
{
    struct Case {
        State stored;
        State expected;
    };
    const Case cases[] = {{State::disconnected, State::connecting},
                          {State::connecting, State::connecting},
                          {State::connected, State::connected},
                          {State::disconnecting, State::disconnecting}};
    for (const auto& c : cases) {
        MirakeyDeviceList rows;
        catalogue::upsert(rows, id(1), QStringLiteral("A"), State::disconnected);
        catalogue::upsert(rows, id(2), QStringLiteral("B"), State::disconnected);
        catalogue::setState(rows, id(1), c.stored);
        EXPECT_TRUE(catalogue::upsert(rows, id(1), QStringLiteral("Z"), State::connecting));
        EXPECT_EQ(rows[0].id, id(1)) << "a renamed row keeps its place, even out of order";
        EXPECT_EQ(rows[0].name, QStringLiteral("Z"));
        EXPECT_EQ(rows[0].state, c.expected) << rawValue(c.stored).toStdString();
    }
}

TEST(MirakeyCatalogueTest, UnchangedRowsAndUnknownIdsChangeNothing)
{
    MirakeyDeviceList rows;
    catalogue::upsert(rows, id(1), QStringLiteral("A"), State::disconnected);
    EXPECT_FALSE(catalogue::upsert(rows, id(1), QStringLiteral("A"), State::disconnected));
    EXPECT_FALSE(catalogue::setState(rows, id(9), State::connected));
    EXPECT_FALSE(catalogue::setState(rows, id(1), State::disconnected));
    EXPECT_TRUE(catalogue::setState(rows, id(1), State::connected));
    EXPECT_EQ(rows.size(), 1);
}

TEST(MirakeyCatalogueTest, DisplayNamePrefersTheFriendlyName)
{
    MirakeyDeviceList rows;
    const QUuid known(QStringLiteral("00000000-0000-0000-0000-a1b2c3d41a2b"));
    const QUuid unknown(QStringLiteral("00000000-0000-0000-0000-a1b2c3d4beef"));
    catalogue::upsert(rows, known, QStringLiteral("Mirakey Desk"), State::disconnected);
    EXPECT_EQ(catalogue::displayName(QStringLiteral("Office"), rows, known), QStringLiteral("Office"));
    EXPECT_EQ(catalogue::displayName(QStringLiteral("Office"), rows, unknown), QStringLiteral("Office"));
    EXPECT_EQ(catalogue::displayName(std::nullopt, rows, known), QStringLiteral("Mirakey Desk"));
    EXPECT_EQ(catalogue::displayName(std::nullopt, rows, unknown), QStringLiteral("Mirakey BEEF"));
}

TEST(MirakeyCatalogueTest, StatesReadBackFromExactlyTheirTexts)
{
    for (State state : {State::disconnected, State::connecting, State::connected, State::disconnecting})
        EXPECT_EQ(mirakeyConnectionState(rawValue(state)), state);
    EXPECT_EQ(rawValue(State::disconnecting), QStringLiteral("disconnecting"));
    for (const char* text : {"Connected", "CONNECTING", "", " connected", "ready"})
        EXPECT_FALSE(mirakeyConnectionState(QString::fromLatin1(text))) << text;
}

} // namespace
} // namespace vidmira
