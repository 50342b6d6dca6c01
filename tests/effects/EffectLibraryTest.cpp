/*
 * Tests the effect library against a temporary folder and an in-memory preferences store, and the
 * file functions beneath it directly. Building a library seeds the folder with packages unless a
 * stored flag says that this was done, then lists the built-in effects followed by those read from
 * the folder. Tests put their files in place before building the library, because the folder is
 * read at that point. Files that cannot be used are recognised by their log lines, so the console
 * is cleared before each fixture test.
 */
#include "foundation/Console.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/PreferencesStore.h"
#include "effects/BuiltInEffects.h"
#include "effects/EffectFiles.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectPackage.h"
#include "tests/effects/EffectTestData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

#include <sys/stat.h>

using namespace vidmira;
using vidmira::testing::sampleEffect;

namespace {

// In the order the library must list them, since the tests compare whole lists.
const QStringList builtInIDs{"crt", "phosphor-terminal", "chromatic-aberration", "bw-tv", "gameboy", "dot-matrix",
                             "vector-phosphor", "ascii-art", "old-tv", "pixelate", "dithered"};

QStringList idsOf(const QList<VideoEffect>& effects)
{
    QStringList ids;
    for (const VideoEffect& effect : effects)
        ids.append(effect.id);
    return ids;
}

class EffectLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        Console::resetForTesting();
    }

    QString folder() const { return home.filePath(QStringLiteral("Effects")); }

    void write(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(folder());
        // The file is closed when it goes out of scope, which puts the bytes on disk before a
        // library reads them.
        QFile file(folder() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    void writeEffect(const QString& name, const QString& id, const QString& effectName)
    {
        write(name, encodeEffectPackage(sampleEffect(id, effectName)));
    }

    // A library whose seeding already ran, so only the test's files are in the folder.
    std::unique_ptr<EffectLibrary> seededLibrary()
    {
        // Has to be set before the library is built, as the constructor does the seeding.
        defaults->setBool(QString::fromLatin1(preferenceKeys::effectsSeeded), true);
        return std::make_unique<EffectLibrary>(folder(), *defaults);
    }

    QStringList skippedLines() const
    {
        // Looks at the last fifteen log lines, so a test must not cause more than that before it
        // asks.
        QStringList lines = Console::recentLogLines(15);
        lines.removeIf([](const QString& line) { return !line.contains(QLatin1String("Skipped invalid effect file: ")); });
        return lines;
    }

    QTemporaryDir home;
    std::unique_ptr<PreferencesStore> defaults = makeMemoryPreferencesStore();
};

} // namespace

TEST(EffectLibraryLocation, FolderUnderTheHomesLocalShare)
{
    EXPECT_EQ(EffectLibrary::effectsDirectory("/home/ada"), QStringLiteral("/home/ada/.local/share/Vidmira/Effects"));
    // Without a home there is no folder at all, rather than a path starting at the root.
    EXPECT_TRUE(EffectLibrary::effectsDirectory("").isEmpty());
}

TEST_F(EffectLibraryTest, FirstRunSeedsTwelvePackagesAndListsTheExampleAfterTheBuiltIns)
{
    QDir().mkpath(folder());
    // A file left under this name must be gone after the first run: the expected set below does
    // not contain it.
    write(QStringLiteral("shadertoy-example.vmfx"), "old");
    const EffectLibrary library(folder(), *defaults);

    QStringList expectedFiles;
    for (const QString& id : builtInIDs + QStringList{"rolling-scanlines"})
        expectedFiles.append(id + QStringLiteral(".vmfx"));
    QStringList files = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
    // Compared as sets, because the folder lists by name and the expected files follow the
    // library's order. Hidden files are included so that a leftover temporary file would show.
    EXPECT_EQ(QSet<QString>(files.begin(), files.end()), QSet<QString>(expectedFiles.begin(), expectedFiles.end()));
    EXPECT_TRUE(defaults->boolValue(QStringLiteral("effectsSeeded.v3")));

    EXPECT_EQ(idsOf(library.effects()), builtInIDs + QStringList{"rolling-scanlines"});
    for (qsizetype i = 0; i < builtInIDs.size(); ++i)
        EXPECT_TRUE(library.effects()[i].isBuiltIn);
    const VideoEffect* example = library.effect(QStringLiteral("rolling-scanlines"));
    ASSERT_NE(example, nullptr);
    EXPECT_EQ(example->name, QStringLiteral("Rolling Scanlines (Example)"));
    EXPECT_FALSE(example->isBuiltIn);
    EXPECT_EQ(*example, rollingScanlinesExample());

    // Each seeded copy decodes to its built-in effect but for isBuiltIn.
    for (const VideoEffect& builtIn : allBuiltInEffects()) {
        auto bytes = readEffectFile(folder() + QLatin1Char('/') + builtIn.id + QStringLiteral(".vmfx"));
        ASSERT_TRUE(std::holds_alternative<QByteArray>(bytes)) << builtIn.id.toStdString();
        VideoEffect expected = builtIn;
        // The flag tells where an effect came from, so a package read from a file never has it,
        // even when its content is that of a built-in effect.
        expected.isBuiltIn = false;
        EXPECT_EQ(decodeEffectPackage(std::get<QByteArray>(bytes)), expected);
    }
    EXPECT_TRUE(skippedLines().isEmpty());
}

TEST_F(EffectLibraryTest, SeedingRunsOnceAndNeverRewritesAFile)
{
    // A user's file that has the name of a seeded package; seeding must go around it.
    write(QStringLiteral("crt.vmfx"), "the user's own");
    { EffectLibrary first(folder(), *defaults); }
    QFile crt(folder() + QStringLiteral("/crt.vmfx"));
    ASSERT_TRUE(crt.open(QIODevice::ReadOnly));
    EXPECT_EQ(crt.readAll(), "the user's own");

    // The user empties the folder: the next start writes nothing.
    QDir(folder()).removeRecursively();
    QDir().mkpath(folder());
    const EffectLibrary second(folder(), *defaults);
    EXPECT_TRUE(QDir(folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The built-in effects come from the program, so emptying the folder does not remove them from
    // the list.
    EXPECT_EQ(idsOf(second.effects()), builtInIDs);
}

TEST_F(EffectLibraryTest, MissingFolderAndUnwritableFolderStillSetTheFlag)
{
    // With the flag set nothing is seeded, so the library must manage without the folder and not
    // create it.
    defaults->setBool(QStringLiteral("effectsSeeded.v3"), true);
    const EffectLibrary noFolder(home.filePath(QStringLiteral("absent/Effects")), *defaults);
    EXPECT_EQ(idsOf(noFolder.effects()), builtInIDs);
    EXPECT_FALSE(QDir(home.filePath(QStringLiteral("absent"))).exists());

    auto other = makeMemoryPreferencesStore();
    // A plain file where a parent folder is needed makes creating the folder fail for any user,
    // unlike missing write permission, which root ignores.
    QFile blocker(home.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const EffectLibrary blocked(home.filePath(QStringLiteral("blocker/Effects")), *other);
    // The flag is set although nothing was written, so a failed seeding is not tried again at the
    // next start.
    EXPECT_TRUE(other->boolValue(QStringLiteral("effectsSeeded.v3")));
    EXPECT_EQ(idsOf(blocked.effects()), builtInIDs);
}

TEST_F(EffectLibraryTest, FolderPackagesFollowTheBuiltInsByNaturalName)
{
    writeEffect(QStringLiteral("b.vmfx"), QStringLiteral("b"), QStringLiteral("Glow 10"));
    writeEffect(QStringLiteral("a.json"), QStringLiteral("a"), QStringLiteral("Glow 2"));
    writeEffect(QStringLiteral("c.VMFX"), QStringLiteral("c"), QStringLiteral("alpha"));
    writeEffect(QStringLiteral("d.JSON"), QStringLiteral("d"), QStringLiteral("Beta"));
    // Its id is that of a built-in effect, so it must not be listed, although its name would sort
    // first.
    writeEffect(QStringLiteral("copy.vmfx"), QStringLiteral("crt"), QStringLiteral("AAA edited CRT"));
    // Same id twice: both listed; the lookup finds the one whose name sorts first.
    writeEffect(QStringLiteral("twin2.vmfx"), QStringLiteral("twin"), QStringLiteral("Twin B"));
    writeEffect(QStringLiteral("twin1.vmfx"), QStringLiteral("twin"), QStringLiteral("Twin A"));
    const auto library = seededLibrary();

    const QList<VideoEffect>& effects = library->effects();
    // By name: alpha, Beta, Glow 2, Glow 10, Twin A, Twin B. Case does not count, and digits
    // compare as numbers; plain text order would put Glow 10 before Glow 2.
    EXPECT_EQ(idsOf(effects), builtInIDs + QStringList({"c", "d", "a", "b", "twin", "twin"}));
    EXPECT_EQ(effects.last().name, QStringLiteral("Twin B"));
    EXPECT_EQ(library->effect(QStringLiteral("twin"))->name, QStringLiteral("Twin A"));
    EXPECT_TRUE(library->effect(QStringLiteral("crt"))->isBuiltIn);
    EXPECT_EQ(library->effect(QStringLiteral("nothing")), nullptr);
}

TEST_F(EffectLibraryTest, EqualNamesKeepFileNameOrder)
{
    // The names differ just in case, so they compare as equal and the file name decides. The files
    // are written in reverse order, so the order of creation cannot give the expected result.
    writeEffect(QStringLiteral("z.vmfx"), QStringLiteral("z"), QStringLiteral("Same"));
    writeEffect(QStringLiteral("m.vmfx"), QStringLiteral("m"), QStringLiteral("same"));
    writeEffect(QStringLiteral("a.vmfx"), QStringLiteral("a"), QStringLiteral("SAME"));
    EXPECT_EQ(idsOf(EffectLibrary::loadImportedEffects(folder())), (QStringList{"a", "m", "z"}));
}

TEST_F(EffectLibraryTest, OnlyRegularPackageFilesAreReadAndTheRestIsLogged)
{
    writeEffect(QStringLiteral("good.vmfx"), QStringLiteral("good"), QStringLiteral("Good"));
    // The ending must be the last part of the name. This file and the next two hold valid
    // packages, so nothing but their names can exclude them.
    writeEffect(QStringLiteral("other.vmfx.txt"), QStringLiteral("o1"), QStringLiteral("O1"));
    writeEffect(QStringLiteral("notes.txt"), QStringLiteral("o2"), QStringLiteral("O2"));
    writeEffect(QStringLiteral("plain"), QStringLiteral("o3"), QStringLiteral("O3"));
    write(QStringLiteral("broken.vmfx"), "{ not json");
    QByteArray huge = encodeEffectPackage(sampleEffect(QStringLiteral("huge"), QStringLiteral("Huge")));
    // Spaces after the opening brace leave the JSON valid, so the size alone is the reason to
    // refuse this file.
    huge.insert(1, QByteArray(maximumEffectFileBytes, ' '));
    write(QStringLiteral("huge.vmfx"), huge);
    QDir().mkpath(folder() + QStringLiteral("/folder.json"));
    // A FIFO with a package's name: opening it must not wait for a writer.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder() + QStringLiteral("/pipe.vmfx")).constData(), 0600), 0);

    EXPECT_EQ(idsOf(EffectLibrary::loadImportedEffects(folder())), QStringList{"good"});
    // The broken, the oversized, the folder and the pipe. The three files with other endings are
    // passed over without a line.
    EXPECT_EQ(skippedLines().size(), 4);
    const QString log = skippedLines().join(QLatin1Char('\n'));
    for (const char* name : {"broken.vmfx", "huge.vmfx", "folder.json", "pipe.vmfx"})
        EXPECT_TRUE(log.contains(QStringLiteral("Skipped invalid effect file: ") + QString::fromLatin1(name))) << name;
}

TEST(EffectFiles, AtomicWritesReplaceOrKeepAndLeaveNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.vmfx"));
    EXPECT_EQ(writeFileAtomically(path, "one", ExistingFile::keep), std::nullopt);
    // No value means success. Here the file exists and must be kept, so an error comes back and
    // the content stays "one".
    EXPECT_NE(writeFileAtomically(path, "two", ExistingFile::keep), std::nullopt);
    EXPECT_EQ(std::get<QByteArray>(readEffectFile(path)), "one");
    EXPECT_EQ(writeFileAtomically(path, "three", ExistingFile::replace), std::nullopt);
    EXPECT_EQ(std::get<QByteArray>(readEffectFile(path)), "three");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"x.vmfx"});
    // The parent folder is not created; its absence is reported as an error.
    EXPECT_NE(writeFileAtomically(dir.filePath(QStringLiteral("missing/x.vmfx")), "x", ExistingFile::replace),
              std::nullopt);
    // Reading gives either the bytes or a text with the reason.
    EXPECT_TRUE(std::holds_alternative<QString>(readEffectFile(dir.filePath(QStringLiteral("absent")))));
}

TEST(EffectFiles, ExportWritesThePackageOrLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mine.vmfx"));
    ASSERT_EQ(exportEffectPackage(sampleEffect(), path), std::nullopt);
    EXPECT_EQ(std::get<QByteArray>(readEffectFile(path)), encodeEffectPackage(sampleEffect()));

    VideoEffect broken = sampleEffect();
    // JSON has no way to write infinity, so this package cannot be encoded.
    broken.parameters[0].defaultValue = std::numeric_limits<double>::infinity();
    const auto error = exportEffectPackage(broken, path);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, QStringLiteral("A number of the parameter \"amount\" is not a finite number."));
    // The failed export leaves the earlier package byte for byte, so a user does not lose a good
    // file to a bad one.
    EXPECT_EQ(std::get<QByteArray>(readEffectFile(path)), encodeEffectPackage(sampleEffect()));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"mine.vmfx"});
}
