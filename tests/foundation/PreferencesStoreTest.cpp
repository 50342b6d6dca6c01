/*
 * Checks the preferences store: how stored values read back as other types, where the user's file
 * lies, which modes it gets, which files are refused and how changes are written. The tests point
 * XDG_CONFIG_HOME at a temporary folder, prepare a file there, make a store on it and then compare
 * the store, the file and the lines logged to Console. Changes take effect in memory at once and
 * are written by a thread of the store, so a test has to flush or destroy the store before it
 * judges the file's contents.
 */
#include "foundation/Console.h"
#include "foundation/PreferencesFile.h"
#include "foundation/PreferencesStore.h"
#include "platform/BuildConfig.h"
#include "tests/support/EnvironmentVariable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vidmira;
using vidmira::testing::EnvironmentVariable;

namespace {

// Gives the permission bits with set-user-ID, set-group-ID and sticky, without the file type.
// stat() follows links, so for a link this is the mode of its target. A path that cannot be
// examined gives 0, the same as a file with no permissions.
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
        // No value means that the key has no text form, which is not the same as an empty string.
        std::optional<QString> asString;
    };
    // Text is read by its leading number: " 42 apples" gives 42, "-3.5" gives -3 as an integer
    // because the fraction is cut off toward zero, and "rec709" gives 0 since it starts with a
    // letter. "YES" and "true" are true as booleans yet 0 as numbers. Bytes are visible to
    // dataValue alone, so even "1" is false and 0.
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
        // The invalid variant stands for a key that was never set, so nothing is stored for it.
        if (c.stored.isValid())
            store->setValue(QStringLiteral("k"), c.stored);
        const std::string label = c.stored.toString().toStdString();
        EXPECT_EQ(store->boolValue(QStringLiteral("k")), c.asBool) << label;
        EXPECT_EQ(store->integerValue(QStringLiteral("k")), c.asInteger) << label;
        EXPECT_DOUBLE_EQ(store->doubleValue(QStringLiteral("k")), c.asDouble) << label;
        EXPECT_EQ(store->stringValue(QStringLiteral("k")), c.asString) << label;
        // Bytes come back for a byte array alone; neither text nor a missing key may pass for
        // data.
        EXPECT_EQ(store->dataValue(QStringLiteral("k")).has_value(), c.stored.typeId() == QMetaType::QByteArray) << label;
    }
}

TEST(PreferencesStore, UserFileFollowsTheXdgConfigFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    EnvironmentVariable homeVariable("HOME", home.path().toUtf8().constData());
    {
        // An absolute folder is taken as it is. Only the path is worked out here, so the folder
        // need not exist.
        EnvironmentVariable config("XDG_CONFIG_HOME", "/elsewhere/config");
        EXPECT_EQ(userPreferencesFilePath(), QStringLiteral("/elsewhere/config/") + fileName());
    }
    // Null, empty and relative values all have to fall back to .config below HOME. The cast gives
    // the null pointer the same type as the two literals, which the braced list needs to have a
    // single element type.
    for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        EnvironmentVariable config("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(userPreferencesFilePath(), home.path() + QStringLiteral("/.config/") + fileName());
    }
}

TEST(PreferencesStore, UserFileIsOwnerOnlyAndKeepsEveryKindApart)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Neither of the two levels exists yet, so making the store has to create them.
    const QString folder = root.path() + QStringLiteral("/new/config");
    EnvironmentVariable config("XDG_CONFIG_HOME", folder.toUtf8().constData());
    const QString path = folder + u'/' + fileName();

    const QByteArray json = R"([{"deviceID":"usb-1","deviceName":"Cam, \"HD\" = 2;"}])";
    // Texts that an INI file could mistake for something else: a comma separates list items, '='
    // and ';' have their own meaning, "@ByteArray(" is how QSettings marks bytes, and outer spaces
    // or line breaks are easily lost. The last, empty text has to come back as a stored value, not
    // as a missing key.
    const QStringList texts = {QStringLiteral("a, b"), QStringLiteral("x=y;z # not a comment"),
                               QStringLiteral("@ByteArray(not data)"), QStringLiteral("  padded  "),
                               QStringLiteral("two\nlines"), QStringLiteral("ünï 🎥"), QString()};
    {
        auto store = makeUserPreferencesStore();
        // The modes are checked before the first change, so they must be right from the moment the
        // file is made.
        EXPECT_EQ(modeOf(path), 0600u);
        EXPECT_EQ(modeOf(folder), 0700u);
        store->setData(QStringLiteral("data"), json);
        store->setData(QStringLiteral("emptyData"), QByteArray());
        // The same characters as the bytes above, stored as text, so that a reader which guessed
        // the kind from the content would be found out.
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
    // The first store is gone by now, so its changes are in the file, and the mode has to have
    // survived the writing. The second store below knows only what the file holds.
    EXPECT_EQ(modeOf(path), 0600u);

    auto reopened = makeUserPreferencesStore();
    EXPECT_EQ(reopened->dataValue(QStringLiteral("data")), json);
    // Compared with an optional, this also demands that the key is present: empty data is not
    // missing data.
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
    // boolValue() gives false for a missing key too, so only contains() shows that the false was
    // stored.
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
    // Opening alone has to narrow the mode from 0644, before anything is changed. The value in the
    // file must still be read.
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(store->integerValue(QStringLiteral("sharpeningStrength")), 2);
    store->setBool(QStringLiteral("audioEnabled"), true);
    EXPECT_EQ(modeOf(path), 0600u);
}

namespace {

// A settings folder of the test's own, with the path of the store's file in it.
class SettingsFolder {
public:
    SettingsFolder() : config_("XDG_CONFIG_HOME", root_.path().toUtf8().constData()) {}
    QString file() const { return root_.path() + u'/' + fileName(); }
    QString path(const QString& name) const { return root_.path() + u'/' + name; }

private:
    // The order matters: config_ is built from root_.path(), so the folder has to be made first.
    // It is also removed last, after the variable has ended.
    QTemporaryDir root_;
    EnvironmentVariable config_;
};

// Searches the log of the whole process. A test that counts the lines has to reset Console first,
// or lines from earlier tests count as well.
QStringList logLinesWith(const QString& part)
{
    return Console::recentLogLines(20).filter(part);
}

// A file that is missing or cannot be opened gives an empty array, just like an empty file. The
// open follows links and reads to the end, so a FIFO or an endless device must not be passed in.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool isSymbolicLink(const QString& path)
{
    // lstat() looks at the link itself, where the stat() in modeOf() would go on to its target.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

} // namespace

TEST(PreferencesStore, AFileThatIsNotARegularFileOfThisUserIsNeitherReadNorWritten)
{
    struct Case {
        const char* name;
        std::function<void(const SettingsFolder&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"a FIFO",
         [](const SettingsFolder& folder) { ASSERT_EQ(::mkfifo(QFile::encodeName(folder.file()).constData(), 0600), 0); },
         "it is not a regular file"},
        {"a link to a file",
         [](const SettingsFolder& folder) {
             // The target holds a valid setting and has mode 0644, so reading, writing or
             // narrowing it through the link would each leave a trace that is checked below.
             QFile victim(folder.path("victim"));
             ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
             victim.write("[General]\nsharpeningStrength=2\n");
             victim.close();
             ::chmod(QFile::encodeName(folder.path("victim")).constData(), 0644);
             ASSERT_TRUE(QFile::link(folder.path("victim"), folder.file()));
         },
         "it is a symbolic link"},
        {"a link to a device",
         [](const SettingsFolder& folder) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), folder.file())); },
         "it is a symbolic link"},
        {"a folder",
         [](const SettingsFolder& folder) { ASSERT_TRUE(QDir().mkpath(folder.file())); },
         "it is not a regular file"},
        {"a file larger than 1 MiB",
         [](const SettingsFolder& folder) {
             QFile big(folder.file());
             ASSERT_TRUE(big.open(QIODevice::WriteOnly));
             // The padding alone is as long as the limit, so the lines before it push the file
             // over. The setting comes first, so a reader that merely cut the file short would
             // still find it.
             big.write("[General]\nsharpeningStrength=2\npadding=" + QByteArray(maxPreferencesFileBytes, 'x') + "\n");
         },
         "it is larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Console::resetForTesting();
        SettingsFolder folder;
        // An ASSERT inside the lambda leaves only the lambda. This wrapper is what stops the test
        // when the preparation failed.
        ASSERT_NO_FATAL_FAILURE(c.make(folder));
        // Only the link case has a "victim". In the others both readings are empty or 0 before and
        // after, so the comparisons below hold by themselves.
        const QByteArray victimBefore = contentsOf(folder.path("victim"));
        const unsigned victimMode = modeOf(folder.path("victim"));
        const unsigned fileMode = modeOf(folder.file());
        // A FIFO would hold the start for good: the store is made on a thread of its own
        // and given a few seconds.
        auto making = std::async(std::launch::async, [] { return makeUserPreferencesStore(); });
        if (making.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // A writer that comes and goes lets the stuck reader see the end, so that the
            // test can end.
            do {
                // Opening a FIFO for writing without blocking fails while nobody reads it, hence
                // the check and the repeated tries. Leaving the test without this loop would hang,
                // as the future from std::async waits for its task when it is destroyed.
                const int writer = ::open(QFile::encodeName(folder.file()).constData(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0)
                    ::close(writer);
            } while (making.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
            FAIL() << "making the store blocked on the file";
        }
        std::unique_ptr<PreferencesStore> store = making.get();
        EXPECT_FALSE(store->contains(QStringLiteral("sharpeningStrength")));
        // The store has to work as usual in memory even though its file is refused.
        store->setInteger(QStringLiteral("sharpeningStrength"), 3);
        EXPECT_EQ(store->integerValue(QStringLiteral("sharpeningStrength")), 3) << "kept in memory for the run";
        // After the flush and the end of the store no write can be pending, so the checks below
        // see its final effect.
        store->flush();
        store.reset();

        const QStringList lines = logLinesWith(QStringLiteral("The settings file"));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral("The settings file %1 is not used: %2. The default settings "
                                                     "apply, and nothing is written to it.")
                                          .arg(folder.file(), QString::fromLatin1(c.reason))))
            << lines[0].toStdString();
        EXPECT_TRUE(logLinesWith(QStringLiteral("Could not write")).isEmpty());
        EXPECT_EQ(contentsOf(folder.path("victim")), victimBefore);
        EXPECT_EQ(modeOf(folder.path("victim")), victimMode);
        // Only the mode of the file itself is compared. Reading its contents would block on the
        // FIFO and would not end on the link to /dev/zero.
        EXPECT_EQ(modeOf(folder.file()), fileMode);
        // Replacing the link with a new regular file would leave the target untouched and pass the
        // checks above, so the link has to be looked at as well.
        if (QString::fromLatin1(c.name).startsWith(QLatin1String("a link"))) {
            EXPECT_TRUE(isSymbolicLink(folder.file()));
        }
    }
}

TEST(PreferencesStore, AFileOfAnotherUserIsNeitherReadNorWritten)
{
    // The superuser may read and write any file, so the refusal tested here has to come from a
    // look at the owner, not from a failed open.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a file to another user";
    Console::resetForTesting();
    SettingsFolder folder;
    QFile other(folder.file());
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("[General]\nsharpeningStrength=2\n");
    other.close();
    ASSERT_EQ(::chown(QFile::encodeName(folder.file()).constData(), 65534, 65534), 0);
    {
        auto store = makeUserPreferencesStore();
        EXPECT_FALSE(store->contains(QStringLiteral("sharpeningStrength")));
        store->setInteger(QStringLiteral("sharpeningStrength"), 3);
    }
    // The store's scope has ended, so a write of the 3 would be in the file by now.
    EXPECT_EQ(contentsOf(folder.file()), "[General]\nsharpeningStrength=2\n");
    EXPECT_EQ(logLinesWith(QStringLiteral("is not used: it is owned by another user.")).size(), 1);
}

TEST(PreferencesStore, AFormatErrorIsLoggedAsWhatItIsAndTheWriteThatFollowsSucceeds)
{
    Console::resetForTesting();
    SettingsFolder folder;
    QFile file(folder.file());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The third line lacks its closing bracket. The setting before it is sound and has to be kept.
    file.write("[General]\nsharpeningStrength=2\n[broken\naudioEnabled=true\n");
    file.close();
    {
        auto store = makeUserPreferencesStore();
        EXPECT_EQ(store->integerValue(QStringLiteral("sharpeningStrength")), 2);
        store->setInteger(QStringLiteral("sharpeningStrength"), 3);
    }
    // The log is read before the file is opened again below, so the single line comes from the
    // first opening.
    const QStringList lines = logLinesWith(QStringLiteral("The settings file"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("The settings file %1 has lines that are not in the settings format: "
                                                 "the settings that could be read apply, and the next change "
                                                 "rewrites the file with them alone.")
                                      .arg(folder.file())))
        << lines[0].toStdString();
    EXPECT_TRUE(logLinesWith(QStringLiteral("Could not write")).isEmpty());
    // A new store reads the 3 from the file, which shows that the format error did not keep the
    // first store from writing.
    EXPECT_EQ(makeUserPreferencesStore()->integerValue(QStringLiteral("sharpeningStrength")), 3);
}

TEST(PreferencesStore, ChangesReachTheFileOnAThreadOfTheStoresOwn)
{
    // The store is declared after all that its write function refers to, so it ends first and its
    // thread cannot touch dead variables.
    SettingsFolder folder;
    std::mutex lock;
    std::condition_variable released;
    bool open = false;
    std::vector<std::thread::id> writers;
    QVariantMap lastWritten;
    auto store = makeUserPreferencesStore(folder.file(), [&](const QString&, const QVariantMap& values) {
        std::unique_lock guard(lock);
        writers.push_back(std::this_thread::get_id());
        // The first write is held until the test lets it go: the changes below must not wait
        // for it.
        released.wait_for(guard, std::chrono::seconds(10), [&] { return open; });
        lastWritten = values;
        return std::optional<QString>();
    });
    for (int i = 0; i < 100; ++i)
        store->setInteger(QStringLiteral("count"), i);
    store->setString(QStringLiteral("watcherCondition"), QStringLiteral("a condition"));
    {
        // The lock has its own block because flush() follows: the writer needs the same lock to
        // finish, so holding it across the flush would leave both waiting.
        std::lock_guard guard(lock);
        open = true;
    }
    released.notify_all();
    store->flush();
    std::lock_guard guard(lock);
    ASSERT_FALSE(writers.empty());
    // One write for the first change, one for all that came while it was held.
    EXPECT_LE(writers.size(), 2u);
    for (const std::thread::id writer : writers)
        EXPECT_NE(writer, std::this_thread::get_id());
    // The last write has to carry the newest state, 99 and the text set after it, and not the
    // values from when the first write began.
    EXPECT_EQ(lastWritten.value(QStringLiteral("count")).toInt(), 99);
    EXPECT_EQ(lastWritten.value(QStringLiteral("watcherCondition")).toString(), QStringLiteral("a condition"));
}
