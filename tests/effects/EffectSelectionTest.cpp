/*
 * Tests how EffectSelection combines preferences, a folder of .vmfx packages and verdicts on
 * effect sources into the settings used for drawing. The base fixture supplies a temporary folder
 * with one package, preferences held in memory, and scripted checks that answer at once; the
 * derived fixture holds answers back until a test gives them. Selections made in one test share
 * the preferences, so making a second one plays the part of the next application start.
 * Preferences and checks meant for a selection's start must be in place before it is made.
 */
#include "foundation/Console.h"
#include "foundation/PreferenceKeys.h"
#include "effects/EffectPackage.h"
#include "effects/EffectSelection.h"
#include "tests/effects/EffectTestData.h"
#include "tests/fakes/ScriptedEffectChecks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vidmira;
using vidmira::testing::finished;
using vidmira::testing::sampleEffect;
using vidmira::testing::ScriptedEffectChecks;

namespace {

const QString amount = QStringLiteral("amount");
const QString count = QStringLiteral("count");

// The checks capture the fixture's address, so a selection must not outlive the fixture.
// Selections are local to the test bodies, which end first.
class EffectSelectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // A fresh store for each test keeps settings written by one test from reaching the next.
        // It has to be installed before preferences() is used below.
        AppPreferences::installSharedForTesting(makeMemoryPreferencesStore());
        preferences().defaults().setBool(QString::fromLatin1(preferenceKeys::effectsSeeded), true);
        QDir().mkpath(folder());
        // An effect already in the folder, with presets.
        QFile file(folder() + QStringLiteral("/sample.vmfx"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file object closes at the end of SetUp, which writes out buffered bytes before a
        // test makes a selection that reads the folder.
        file.write(encodeEffectPackage(sampleEffect()));
    }

    // Looks the shared object up on each call, so it follows a store that a test installs later.
    static AppPreferences& preferences() { return AppPreferences::shared(); }
    QString folder() const { return home.filePath(QStringLiteral("Effects")); }

    // Hands over whatever checks points to at this moment. A test that wants other checks must
    // replace the pointer first; selections made earlier keep the ones they were given. The
    // refresh makes the settings ready to read on return.
    std::unique_ptr<EffectSelection> makeSelection()
    {
        auto selection = std::make_unique<EffectSelection>(preferences(), folder(), checks);
        selection->refreshEffectSnapshot();
        return selection;
    }

    // Reuses one path and truncates it, so each call replaces the package written before. The file
    // is closed on return, before the path reaches importEffect. It lies outside the effects
    // folder, so it is not part of the catalog until imported.
    QString packageFile(const QByteArray& bytes)
    {
        const QString path = home.filePath(QStringLiteral("incoming.vmfx"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    QTemporaryDir home;
    // The compiler's message for every source checked, none when they compile.
    std::optional<QString> validatorAnswer;
    // validatorAnswer is read at the time of each check, so a test can change the answer between
    // imports without making a new selection. A default verdict means the source is accepted.
    std::shared_ptr<ScriptedEffectChecks> checks =
        std::make_shared<ScriptedEffectChecks>([this](const QString&) -> EffectCheckVerdict {
            if (validatorAnswer)
                return {EffectCheckVerdict::Kind::compileFailure, *validatorAnswer};
            return {};
        });
};

} // namespace

TEST_F(EffectSelectionTest, SnapshotFollowsEnabledSelectionPresetAndValues)
{
    const auto selection = makeSelection();
    EXPECT_FALSE(selection->effectSettings().enabled);

    selection->setSelectedEffectID(QStringLiteral("sample"));
    EXPECT_FALSE(selection->effectSettings().enabled); // effects still off
    selection->setEffectsEnabled(true);
    EffectSettings settings = selection->effectSettings();
    ASSERT_TRUE(settings.enabled);
    EXPECT_EQ(settings.effect->id, QStringLiteral("sample"));
    // Values follow the order of the effect's parameters: amount with its default 0.5, then count
    // with its default 480.
    EXPECT_EQ(settings.parameters, (std::vector<float>{0.5f, 480}));

    selection->setSelectedPresetName(QStringLiteral("Strong"));
    EXPECT_EQ(selection->effectSettings().parameters, (std::vector<float>{0.9f, 200}));
    EXPECT_EQ(preferences().selectedPresetName(), QStringLiteral("Strong"));

    // Stored unclamped, resolved clamped.
    selection->setSelectedPresetName(std::nullopt);
    // Stores 7.0 for amount, above its maximum, and nothing for count. Resolving gives 1.0, the
    // clamped amount, and count's default 480, while the stored map keeps 7.0.
    selection->setEffectValues({{QStringLiteral("sample"), {{amount, 7.0}}}});
    EXPECT_EQ(selection->effectSettings().parameters, (std::vector<float>{1.0f, 480}));
    EXPECT_EQ(preferences().effectValues()[QStringLiteral("sample")][amount], 7.0);

    // The reserved id and an id without a package behave alike: no effect, drawing off, and 0 for
    // a parameter's value.
    for (const char* id : {"none", "deleted-effect"}) {
        selection->setSelectedEffectID(QString::fromLatin1(id));
        EXPECT_FALSE(selection->effectSettings().enabled) << id;
        EXPECT_FALSE(selection->effectSettings().effect) << id;
        EXPECT_EQ(selection->currentEffect(), nullptr);
        EXPECT_EQ(selection->effectValue(amount), 0);
    }
    // The unknown id stays in the preferences; failing to find its package does not reset the
    // choice.
    EXPECT_EQ(preferences().selectedEffectID(), QStringLiteral("deleted-effect"));
}

TEST_F(EffectSelectionTest, MovingASliderTurnsThePresetIntoTheUsersValues)
{
    const auto selection = makeSelection();
    selection->setSelectedEffectID(QStringLiteral("sample"));
    selection->setEffectsEnabled(true);
    selection->setSelectedPresetName(QStringLiteral("Few"));
    EXPECT_EQ(selection->effectValue(amount), 0.5); // the preset omits it: its default
    EXPECT_EQ(selection->effectValue(count), 120);

    // Changing one value while a preset is selected copies the preset's values into the user's own
    // and then deselects the preset. Without the copy, count would jump from the preset's 120 to
    // its default 480.
    selection->setEffectValue(0.25, amount);
    EXPECT_EQ(selection->selectedPresetName(), std::nullopt);
    // Having no preset means the key is removed, not stored with an empty value.
    EXPECT_FALSE(preferences().defaults().contains(QStringLiteral("selectedPresetName")));
    const EffectValueMap stored = selection->effectValues()[QStringLiteral("sample")];
    // The copy holds the preset's entries as they are, including "extra", which is not a parameter
    // of the effect. It therefore appears here but not in the resolved parameters below, which
    // hold just amount and count.
    EXPECT_EQ(stored, (EffectValueMap{{amount, 0.25}, {count, 120}, {QStringLiteral("extra"), 7}}));
    EXPECT_EQ(selection->effectSettings().parameters, (std::vector<float>{0.25f, 120}));

    selection->setSelectedEffectID(QStringLiteral("none"));
    selection->setEffectValue(0.75, amount); // no current effect: nothing happens
    EXPECT_EQ(selection->effectValues()[QStringLiteral("sample")][amount], 0.25);
}

TEST_F(EffectSelectionTest, SettingsAreReadAtStart)
{
    // Written before the selection exists, so the values can reach it only by being read at its
    // start.
    preferences().setEffectsEnabled(true);
    preferences().setSelectedEffectID(QStringLiteral("crt"));
    preferences().setSelectedPresetName(QStringLiteral("Arcade"));
    const auto selection = makeSelection();
    const EffectSettings settings = selection->effectSettings();
    ASSERT_TRUE(settings.enabled);
    EXPECT_EQ(settings.effect->id, QStringLiteral("crt"));
    EXPECT_TRUE(settings.effect->isBuiltIn);
    // Stops the test if the count differs, as the next line reads the third value.
    ASSERT_EQ(settings.parameters.size(), 12u);
    EXPECT_EQ(settings.parameters[2], 240.0f);
    EXPECT_FALSE(selection->effectCatalogToken().isNull());
}

TEST_F(EffectSelectionTest, ImportStoresTheBytesReloadsAndSelects)
{
    const auto selection = makeSelection();
    // Selects a preset first, so that the import can be seen to clear it.
    selection->setSelectedPresetName(QStringLiteral("Strong"));
    // Kept for comparison: a new token tells that the catalog was loaded again.
    const QUuid token = selection->effectCatalogToken();
    // Written by hand: the stored file keeps the bytes exactly as they were read.
    const QByteArray bytes = R"({"id":"mine","name":"Mine","description":"","source":"s","parameters":[],"presets":[],"x":1})";

    // An import yields no value on success and an error message otherwise.
    EXPECT_EQ(finished(selection->importEffect(packageFile(bytes))), std::nullopt);
    QFile stored(folder() + QStringLiteral("/mine.vmfx"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // The package has an unknown member "x", which encoding a decoded effect would drop. Equal
    // bytes therefore show that the file was copied and not written anew from the decoded effect.
    EXPECT_EQ(stored.readAll(), bytes);
    EXPECT_NE(selection->effectCatalogToken(), token);
    EXPECT_EQ(selection->selectedEffectID(), QStringLiteral("mine"));
    EXPECT_EQ(selection->selectedPresetName(), std::nullopt);
    // Effects were off until now, so the import itself switched them on, in the selection and in
    // the preferences.
    EXPECT_TRUE(selection->effectsEnabled());
    EXPECT_TRUE(preferences().effectsEnabled());
    EXPECT_EQ(selection->effectSettings().effect->id, QStringLiteral("mine"));
    // No effect was being drawn before the import, so the first source asked about is the imported
    // one. value(0) gives an empty string if nothing was asked, which fails the comparison without
    // an invalid access.
    EXPECT_EQ(checks->asked.value(0), QStringLiteral("s")) << "checked before it was stored";

    // The same id again replaces the stored file.
    const QByteArray changed = R"({"id":"mine","name":"Mine 2","description":"","source":"t","parameters":[],"presets":[]})";
    EXPECT_EQ(finished(selection->importEffect(packageFile(changed))), std::nullopt);
    // The new name shows that the catalog was read again, even though the id and the selection
    // stayed the same.
    EXPECT_EQ(selection->currentEffect()->name, QStringLiteral("Mine 2"));
}

TEST_F(EffectSelectionTest, ImportFailuresChangeNothing)
{
    const auto selection = makeSelection();
    // A successful import would select the new effect and switch effects on. Starting with another
    // effect selected and effects off makes either change visible.
    selection->setSelectedEffectID(QStringLiteral("sample"));
    selection->setEffectsEnabled(false);
    const QUuid token = selection->effectCatalogToken();
    // Valid in itself and with an unused id, so the row that uses it can fail only through the
    // checker's answer.
    const QByteArray valid = encodeEffectPackage(sampleEffect(QStringLiteral("new"), QStringLiteral("New")));

    struct Case {
        const char* what;
        std::optional<QByteArray> bytes; // written to the file to import, else path is used
        QString path;
        std::optional<QString> validator;
        const char* prefix;
    };
    // The rows follow an import through its stages, and the start of each message names the stage
    // that failed: reading the file, decoding the package, compiling the source, saving to the
    // folder. An id of a built-in effect is refused only at saving, although the package itself is
    // valid.
    const Case cases[] = {
        {"missing file", std::nullopt, home.filePath(QStringLiteral("absent.vmfx")), std::nullopt, "Could not read the file: "},
        {"folder", std::nullopt, home.path(), std::nullopt, "Could not read the file: It is not a regular file."},
        {"not a package", QByteArray("{}"), {}, std::nullopt, "Not a valid effect file: The member \"id\" is missing."},
        {"reserved id", encodeEffectPackage(sampleEffect(QStringLiteral("none"))), {}, std::nullopt,
         "Not a valid effect file: The effect id \"none\" is reserved for no effect."},
        {"does not compile", valid, {}, QStringLiteral("0:14(2): error: syntax error"),
         "The effect did not compile:\n0:14(2): error: syntax error"},
        {"built-in id", encodeEffectPackage(sampleEffect(QStringLiteral("crt"))), {}, std::nullopt,
         "Could not save the effect: \"crt\" is the id of a built-in effect; give the package an id of its own."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigned for every row, so the compile error of one row does not carry over to the next,
        // which expects to get past the check.
        validatorAnswer = c.validator;
        const std::optional<QString> error = finished(selection->importEffect(c.bytes ? packageFile(*c.bytes) : c.path));
        // Ends the test if there is no error, because the next line dereferences it.
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->startsWith(QString::fromUtf8(c.prefix))) << error->toStdString();
        EXPECT_EQ(selection->selectedEffectID(), QStringLiteral("sample"));
        EXPECT_FALSE(selection->effectsEnabled());
        // An unchanged token shows that the catalog was not loaded again.
        EXPECT_EQ(selection->effectCatalogToken(), token);
    }
    // These two packages decoded properly and were refused later, so they are the ones that could
    // have left a file behind.
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/crt.vmfx")));
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/new.vmfx")));
}

TEST_F(EffectSelectionTest, ImportWithoutAWritableFolderIsASaveFailure)
{
    AppPreferences::installSharedForTesting(makeMemoryPreferencesStore());
    // A regular file stands where the parent folder would have to be. Creating a folder below it
    // fails whatever permissions the test runs with, which removing write permission would not
    // ensure for a privileged user.
    QFile blocker(home.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Made without checks, so no verdict holds the import up and it gets as far as saving.
    EffectSelection selection(preferences(), home.filePath(QStringLiteral("blocker/Effects")), {});
    const auto error = finished(selection.importEffect(packageFile(encodeEffectPackage(sampleEffect(QStringLiteral("x"))))));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->startsWith(QStringLiteral("Could not save the effect: "))) << error->toStdString();
}

TEST_F(EffectSelectionTest, CompileErrorAndRevealGoThroughTheirHooks)
{
    const auto selection = makeSelection();
    // Without a current effect there is no error to report.
    EXPECT_EQ(selection->currentEffectCompileError(), std::nullopt);
    selection->setSelectedEffectID(QStringLiteral("sample"));
    EXPECT_EQ(selection->currentEffectCompileError(), std::nullopt); // no renderer yet
    // The lookup receives the current effect's id, and its answer is passed on as it is.
    selection->setCompileErrorLookup([](const QString& id) { return std::optional<QString>(id + QStringLiteral(" failed")); });
    EXPECT_EQ(selection->currentEffectCompileError(), QStringLiteral("sample failed"));

    // Removes the folder so that revealing it has to create it again first.
    QDir(folder()).removeRecursively();
    QString shown;
    // Records the path in place of opening a file manager.
    selection->setFolderRevealer([&](const QString& path) { shown = path; });
    selection->revealEffectsFolder();
    EXPECT_EQ(shown, folder());
    EXPECT_TRUE(QDir(folder()).exists());
}

namespace {

using Kind = EffectCheckVerdict::Kind;

// A selection whose checks answer only when the test says.
class CheckedEffectSelectionTest : public EffectSelectionTest {
protected:
    // The base part runs first, as it sets up the folder and the preferences. The console log is
    // shared between tests, so it is cleared for warnings() to count only this test's lines.
    // Deferred checks keep each question open until answer() is called for its source.
    void SetUp() override
    {
        EffectSelectionTest::SetUp();
        Console::resetForTesting();
        checks->deferred = true;
    }

    // Looks at no more than the last 20 log lines, so a test that counts warnings must not log
    // more than that in between.
    QStringList warnings() const { return Console::recentLogLines(20).filter(QStringLiteral("⚠️")); }

    // Checks are told apart by source text, not by effect id, so this is what tests use to find
    // and answer the sample's check.
    const QString sampleSource = sampleEffect().source;
};

} // namespace

TEST_F(CheckedEffectSelectionTest, AUsersEffectIsDrawnOnlyOnceItsSourceWasAccepted)
{
    const auto selection = makeSelection();
    selection->setSelectedEffectID(QStringLiteral("sample"));
    selection->setEffectsEnabled(true);
    EXPECT_FALSE(selection->effectSettings().enabled) << "the plain picture while the check runs";
    EXPECT_TRUE(checks->waiting(sampleSource));
    EXPECT_EQ(selection->currentEffectCompileError(), std::nullopt);
    // Asked again while it runs, the check is not started twice.
    selection->setEffectValues({});
    // Setting values refreshes the settings while the verdict is still open, and the pending
    // question must be reused.
    EXPECT_EQ(checks->asked.count(sampleSource), 1);

    // An empty verdict accepts the source. The answer itself brings the settings up to date, so
    // the test needs no refresh of its own.
    checks->answer(sampleSource, {});
    ASSERT_TRUE(selection->effectSettings().enabled);
    EXPECT_EQ(selection->effectSettings().effect->id, QStringLiteral("sample"));

    // Built-in effects are the application's own: they are not checked.
    selection->setSelectedEffectID(QStringLiteral("crt"));
    EXPECT_TRUE(selection->effectSettings().enabled);
    // Still the single question about the sample, so selecting the built-in effect added none.
    EXPECT_EQ(checks->asked.count(), 1);
}

TEST_F(CheckedEffectSelectionTest, ARefusedSourceShowsThePlainPictureAndItsReasonLoggedOnce)
{
    struct Case {
        const char* name;
        EffectCheckVerdict verdict;
        const char* message;
    };
    // The message is built from the kind of verdict, the effect's name and the verdict's own text.
    // A compile failure or a slow frame appends that text; a missing effectMain has none and gives
    // a fixed sentence.
    const Case cases[] = {
        {"a crashed compiler", {Kind::compileFailure, QStringLiteral("The shader compiler crashed on this source.")},
         "Effect 'Sample' failed to compile: The shader compiler crashed on this source."},
        {"no effectMain", {Kind::noEffectMain, {}}, "Effect 'Sample' has no 'effectMain' fragment function."},
        {"a slow frame",
         {Kind::tooSlow, QStringLiteral("Drawing one 1920 × 1080 frame takes about 4.00 s; an effect may take at most 1 s.")},
         "Effect 'Sample' is too slow: Drawing one 1920 × 1080 frame takes about 4.00 s; an effect may take at most 1 s."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round expects exactly one warning, so those of the round before must go.
        Console::resetForTesting();
        // New checks and a new selection for each round keep an earlier verdict on the same source
        // from answering this one. The pointer is replaced before makeSelection, which passes it
        // on.
        auto deferred = std::make_shared<ScriptedEffectChecks>();
        deferred->deferred = true;
        checks = deferred;
        const auto selection = makeSelection();
        int changes = 0;
        // Connected before the answer is given, so the change that the verdict causes is counted.
        // More than one signal is accepted.
        QObject::connect(selection.get(), &EffectSelection::currentEffectCompileErrorChanged, [&] { ++changes; });
        // From the second round on, the preferences already hold this choice from the round
        // before; setting it again makes every round end in the same state.
        selection->setSelectedEffectID(QStringLiteral("sample"));
        selection->setEffectsEnabled(true);
        deferred->answer(sampleSource, c.verdict);
        EXPECT_FALSE(selection->effectSettings().enabled);
        EXPECT_EQ(selection->currentEffectCompileError(), QString::fromUtf8(c.message));
        EXPECT_GE(changes, 1) << "the pane is told";
        // Later refreshes find the same verdict and say nothing new.
        selection->setEffectValues({});
        selection->setSelectedPresetName(QStringLiteral("Strong"));
        EXPECT_FALSE(selection->effectSettings().enabled);
        const QStringList logged = warnings();
        // The two refreshes above met the same refusal, yet the log has one line. The size is
        // asserted because the next line reads the first entry.
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged[0].endsWith(QStringLiteral("⚠️ ") + QString::fromUtf8(c.message))) << logged[0].toStdString();
    }
}

TEST_F(CheckedEffectSelectionTest, AnImportWaitsForTheCheckAndARefusalChangesNothing)
{
    // Serves to put the selected id into the shared preferences, where each selection made below
    // finds it.
    const auto selection = makeSelection();
    selection->setSelectedEffectID(QStringLiteral("sample"));
    const VideoEffect incoming = sampleEffect(QStringLiteral("incoming"), QStringLiteral("Incoming"));
    const QString file = packageFile(encodeEffectPackage(incoming));
    struct Case {
        EffectCheckVerdict verdict;
        const char* error;
    };
    // Import messages put a heading on the first line and the reason on the second. They say "The
    // effect" where the messages about a selected effect use its name.
    const Case cases[] = {
        {{Kind::compileFailure, QStringLiteral("The shader compiler needed more than 1 GiB of memory.")},
         "The effect did not compile:\nThe shader compiler needed more than 1 GiB of memory."},
        {{Kind::noEffectMain, {}}, "The effect did not compile:\nThe effect has no 'effectMain' fragment function."},
        {{Kind::tooSlow, QStringLiteral("Drawing one 1920 × 1080 frame takes about 9.50 s; an effect may take at most 1 s.")},
         "The effect is too slow:\nDrawing one 1920 × 1080 frame takes about 9.50 s; an effect may take at most 1 s."},
    };
    for (const Case& c : cases) {
        auto deferred = std::make_shared<ScriptedEffectChecks>();
        deferred->deferred = true;
        checks = deferred;
        const auto refusing = makeSelection();
        // The outer optional tells whether the import has ended, the inner one holds its result:
        // an error message, or nothing on success.
        std::optional<std::optional<QString>> outcome;
        auto importing = vidmira::testing::detail::keepResult(refusing->importEffect(file), outcome);
        // Gives the import a chance to run on, so an import that did not wait for the verdict
        // would show an outcome here.
        QCoreApplication::processEvents();
        EXPECT_FALSE(outcome) << "the import waits for the check";
        ASSERT_TRUE(deferred->waiting(incoming.source));
        deferred->answer(incoming.source, c.verdict);
        // The import may need the event loop to continue after the answer. Its end is asserted
        // because the outcome is dereferenced next.
        ASSERT_TRUE(tests::processEventsUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(*outcome, QString::fromUtf8(c.error));
        EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/incoming.vmfx")));
        EXPECT_EQ(refusing->selectedEffectID(), QStringLiteral("sample"));
    }

    // Accepted, it is stored and selected, and drawn without a second check.
    auto accepting = std::make_shared<ScriptedEffectChecks>();
    accepting->deferred = true;
    checks = accepting;
    const auto importer = makeSelection();
    std::optional<std::optional<QString>> outcome;
    auto importing = vidmira::testing::detail::keepResult(importer->importEffect(file), outcome);
    accepting->answer(incoming.source, {});
    ASSERT_TRUE(tests::processEventsUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, std::nullopt);
    EXPECT_EQ(importer->selectedEffectID(), QStringLiteral("incoming"));
    // The checks are still deferred and received a single answer, so a new question would leave
    // the effect undrawn here. Being enabled shows that the import's verdict was used again.
    ASSERT_TRUE(importer->effectSettings().enabled);
    EXPECT_EQ(importer->effectSettings().effect->id, QStringLiteral("incoming"));
}

TEST_F(CheckedEffectSelectionTest, AnEffectTooSlowToDrawIsSwitchedOffWithAMessage)
{
    // Checks answer at once here, as this test is about drawing time after a source was accepted.
    checks->deferred = false;
    const auto selection = makeSelection();
    selection->setSelectedEffectID(QStringLiteral("sample"));
    selection->setEffectsEnabled(true);
    ASSERT_TRUE(selection->effectSettings().enabled);

    // Two seconds is far above the 0.25 s named in the message below, so only the different id
    // keeps this report from having an effect.
    EXPECT_EQ(selection->switchOffTooSlowEffect(QStringLiteral("another"), 2.0), std::nullopt)
        << "a report about an effect no longer shown changes nothing";
    EXPECT_TRUE(selection->effectsEnabled());

    const QString message =
        QStringLiteral("Effect 'Sample' was switched off: a frame took 0.42 s to draw; an effect may take at most 0.25 s.");
    // The time is rounded to two decimals, so 0.4213 is reported as 0.42 s. The returned message
    // is also the one logged and shown as the effect's error.
    EXPECT_EQ(selection->switchOffTooSlowEffect(QStringLiteral("sample"), 0.4213), message);
    EXPECT_FALSE(selection->effectsEnabled());
    EXPECT_FALSE(preferences().effectsEnabled()) << "it stays off at the next start";
    EXPECT_FALSE(selection->effectSettings().enabled);
    EXPECT_EQ(selection->currentEffectCompileError(), message);
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_TRUE(warnings()[0].endsWith(QStringLiteral("⚠️ ") + message));

    // Switched on again, it is tried again.
    selection->setEffectsEnabled(true);
    // Switching effects on again clears the message as well as drawing the effect, so an earlier
    // slow frame does not bar it for good.
    EXPECT_TRUE(selection->effectSettings().enabled);
    EXPECT_EQ(selection->currentEffectCompileError(), std::nullopt);
}

TEST_F(CheckedEffectSelectionTest, AStartAfterARunThatEndedWhileAnEffectWasShownLeavesEffectsOff)
{
    checks->deferred = false;
    // Under this key the preferences hold the id of the effect being shown. The mark is written
    // while an effect is drawn and removed by endOfRun(), so finding it at a start means that the
    // previous run did not end in order.
    const QString shown = QString::fromLatin1(preferenceKeys::effectShown);
    {
        const auto selection = makeSelection();
        EXPECT_FALSE(preferences().defaults().contains(shown));
        selection->setSelectedEffectID(QStringLiteral("sample"));
        selection->setEffectsEnabled(true);
        EXPECT_EQ(preferences().defaults().stringValue(shown), QStringLiteral("sample"));
        selection->setSelectedEffectID(QStringLiteral("crt"));
        // The mark follows the selection, so that a later warning names the effect that was shown
        // last.
        EXPECT_EQ(preferences().defaults().stringValue(shown), QStringLiteral("crt"));
        // Gone without its orderly end: the mark stays.
    }
    {
        // The second start finds the mark "crt". It switches effects off, in the preferences too,
        // but keeps the effect selected so that the user can switch it on again.
        const auto selection = makeSelection();
        EXPECT_FALSE(selection->effectsEnabled());
        EXPECT_FALSE(preferences().effectsEnabled());
        EXPECT_EQ(selection->selectedEffectID(), QStringLiteral("crt"));
        EXPECT_FALSE(selection->effectSettings().enabled);
        // The mark is removed once it has been acted on; otherwise the next start would switch
        // effects off again.
        EXPECT_FALSE(preferences().defaults().contains(shown));
        const QStringList logged = warnings();
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged[0].endsWith(
            QStringLiteral("⚠️ Display effects were switched off: Vidmira ended unexpectedly while the effect 'crt' was shown.")));

        selection->setEffectsEnabled(true);
        EXPECT_TRUE(preferences().defaults().contains(shown));
        // Removes the mark but leaves effects enabled in the preferences, which is why the next
        // start shows the effect again.
        selection->endOfRun();
        EXPECT_FALSE(preferences().defaults().contains(shown));
    }
    // After an orderly end the effect is shown again at the next start.
    const auto selection = makeSelection();
    EXPECT_TRUE(selection->effectsEnabled());
    EXPECT_TRUE(selection->effectSettings().enabled);
    // The log was not cleared between the starts, so the one line is the second start's warning
    // and the third start added none.
    EXPECT_EQ(warnings().size(), 1);
}
