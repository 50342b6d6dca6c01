#include "app/PreferencesStore.h"
#include "platform/BuildConfig.h"
#include "tests/support/EnvironmentVariable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vidmira;
using vidmira::testing::EnvironmentVariable;

namespace {

unsigned modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

QString fileName()
{
    return QString::fromUtf8(build::bundleIdentifier) + QStringLiteral(".ini");
}

} // namespace

TEST(PreferencesStore, TypedReadingsOfEveryKind)
{
    struct Case {
        QVariant stored;
        bool asBool;
        qint64 asInteger;
        double asDouble;
        std::optional<QString> asString;
    };
    const Case cases[] = {
        {QVariant(), false, 0, 0, std::nullopt},
        {true, true, 1, 1, QStringLiteral("1")},
        {false, false, 0, 0, QStringLiteral("0")},
        {qint64(7), true, 7, 7, QStringLiteral("7")},
        {0, false, 0, 0, QStringLiteral("0")},
        {2.75, true, 2, 2.75, QStringLiteral("2.75")},
        {QStringLiteral("YES"), true, 0, 0, QStringLiteral("YES")},
        {QStringLiteral("true"), true, 0, 0, QStringLiteral("true")},
        {QStringLiteral("false"), false, 0, 0, QStringLiteral("false")},
        {QStringLiteral(" 42 apples"), true, 42, 42, QStringLiteral(" 42 apples")},
        {QStringLiteral("-3.5"), true, -3, -3.5, QStringLiteral("-3.5")},
        {QStringLiteral("0"), false, 0, 0, QStringLiteral("0")},
        {QStringLiteral("rec709"), false, 0, 0, QStringLiteral("rec709")},
        {QByteArray("1"), false, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        auto store = makeMemoryPreferencesStore();
        if (c.stored.isValid())
            store->setValue(QStringLiteral("k"), c.stored);
        const std::string label = c.stored.toString().toStdString();
        EXPECT_EQ(store->boolValue(QStringLiteral("k")), c.asBool) << label;
        EXPECT_EQ(store->integerValue(QStringLiteral("k")), c.asInteger) << label;
        EXPECT_DOUBLE_EQ(store->doubleValue(QStringLiteral("k")), c.asDouble) << label;
        EXPECT_EQ(store->stringValue(QStringLiteral("k")), c.asString) << label;
        EXPECT_EQ(store->dataValue(QStringLiteral("k")).has_value(), c.stored.typeId() == QMetaType::QByteArray) << label;
    }
}

TEST(PreferencesStore, UserFileFollowsTheXdgConfigFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    EnvironmentVariable homeVariable("HOME", home.path().toUtf8().constData());
    {
        EnvironmentVariable config("XDG_CONFIG_HOME", "/elsewhere/config");
        EXPECT_EQ(userPreferencesFilePath(), QStringLiteral("/elsewhere/config/") + fileName());
    }
    for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        EnvironmentVariable config("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(userPreferencesFilePath(), home.path() + QStringLiteral("/.config/") + fileName());
    }
}

TEST(PreferencesStore, UserFileIsOwnerOnlyAndKeepsEveryKindApart)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.path() + QStringLiteral("/new/config");
    EnvironmentVariable config("XDG_CONFIG_HOME", folder.toUtf8().constData());
    const QString path = folder + u'/' + fileName();

    const QByteArray json = R"([{"deviceID":"usb-1","deviceName":"Cam, \"HD\" = 2;"}])";
    const QStringList texts = {QStringLiteral("a, b"), QStringLiteral("x=y;z # not a comment"),
                               QStringLiteral("@ByteArray(not data)"), QStringLiteral("  padded  "),
                               QStringLiteral("two\nlines"), QStringLiteral("ünï 🎥"), QString()};
    {
        auto store = makeUserPreferencesStore();
        EXPECT_EQ(modeOf(path), 0600u);
        EXPECT_EQ(modeOf(folder), 0700u);
        store->setData(QStringLiteral("data"), json);
        store->setData(QStringLiteral("emptyData"), QByteArray());
        store->setString(QStringLiteral("dataLikeText"), QString::fromUtf8(json));
        for (qsizetype i = 0; i < texts.size(); ++i)
            store->setString(QStringLiteral("text%1").arg(i), texts[i]);
        store->setBool(QStringLiteral("flag"), true);
        store->setBool(QStringLiteral("off"), false);
        store->setInteger(QStringLiteral("count"), 7);
        store->setDouble(QStringLiteral("rate"), 59.94);
        store->setString(QStringLiteral("gone"), QStringLiteral("soon"));
        store->remove(QStringLiteral("gone"));
        store->setString(QStringLiteral("effectsSeeded.v3"), QStringLiteral("dotted"));
    }
    EXPECT_EQ(modeOf(path), 0600u);

    auto reopened = makeUserPreferencesStore();
    EXPECT_EQ(reopened->dataValue(QStringLiteral("data")), json);
    EXPECT_EQ(reopened->dataValue(QStringLiteral("emptyData")), QByteArray());
    EXPECT_EQ(reopened->dataValue(QStringLiteral("dataLikeText")), std::nullopt);
    EXPECT_EQ(reopened->stringValue(QStringLiteral("dataLikeText")), QString::fromUtf8(json));
    EXPECT_EQ(reopened->stringValue(QStringLiteral("data")), std::nullopt);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(reopened->stringValue(QStringLiteral("text%1").arg(i)), texts[i]) << texts[i].toStdString();
        EXPECT_EQ(reopened->dataValue(QStringLiteral("text%1").arg(i)), std::nullopt);
    }
    EXPECT_TRUE(reopened->boolValue(QStringLiteral("flag")));
    EXPECT_FALSE(reopened->boolValue(QStringLiteral("off")));
    EXPECT_TRUE(reopened->contains(QStringLiteral("off")));
    EXPECT_EQ(reopened->integerValue(QStringLiteral("count")), 7);
    EXPECT_DOUBLE_EQ(reopened->doubleValue(QStringLiteral("rate")), 59.94);
    EXPECT_FALSE(reopened->contains(QStringLiteral("gone")));
    EXPECT_EQ(reopened->stringValue(QStringLiteral("effectsSeeded.v3")), QStringLiteral("dotted"));
}

TEST(PreferencesStore, AnExistingWiderFileIsMadeOwnerOnly)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EnvironmentVariable config("XDG_CONFIG_HOME", folder.path().toUtf8().constData());
    const QString path = folder.path() + u'/' + fileName();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nsharpeningStrength=2\n");
    file.close();
    ::chmod(QFile::encodeName(path).constData(), 0644);

    auto store = makeUserPreferencesStore();
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(store->integerValue(QStringLiteral("sharpeningStrength")), 2);
    store->setBool(QStringLiteral("audioEnabled"), true);
    EXPECT_EQ(modeOf(path), 0600u);
}
