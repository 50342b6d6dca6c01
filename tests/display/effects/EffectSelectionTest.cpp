#include "app/PreferenceKeys.h"
#include "display/effects/EffectPackage.h"
#include "display/effects/EffectSelection.h"
#include "tests/display/effects/EffectTestData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vidmira;
using vidmira::testing::sampleEffect;

namespace {

const QString amount = QStringLiteral("amount");
const QString count = QStringLiteral("count");

class EffectSelectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        AppPreferences::installSharedForTesting(makeMemoryPreferencesStore());
        preferences().defaults().setBool(QString::fromLatin1(preferenceKeys::effectsSeeded), true);
        QDir().mkpath(folder());
        // An effect already in the folder, with presets.
        QFile file(folder() + QStringLiteral("/sample.vmfx"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(encodeEffectPackage(sampleEffect()));
    }

    static AppPreferences& preferences() { return AppPreferences::shared(); }
    QString folder() const { return home.filePath(QStringLiteral("Effects")); }

    std::unique_ptr<EffectSelection> makeSelection()
    {
        auto selection = std::make_unique<EffectSelection>(preferences(), folder(), [this](const VideoEffect& effect) {
            validated.append(effect.id);
            return validatorAnswer;
        });
        selection->refreshEffectSnapshot();
        return selection;
    }

    QString packageFile(const QByteArray& bytes)
    {
        const QString path = home.filePath(QStringLiteral("incoming.vmfx"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    QTemporaryDir home;
    std::optional<QString> validatorAnswer;
    QStringList validated;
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
    EXPECT_EQ(settings.parameters, (std::vector<float>{0.5f, 480}));

    selection->setSelectedPresetName(QStringLiteral("Strong"));
    EXPECT_EQ(selection->effectSettings().parameters, (std::vector<float>{0.9f, 200}));
    EXPECT_EQ(preferences().selectedPresetName(), QStringLiteral("Strong"));

    // Stored unclamped, resolved clamped.
    selection->setSelectedPresetName(std::nullopt);
    selection->setEffectValues({{QStringLiteral("sample"), {{amount, 7.0}}}});
    EXPECT_EQ(selection->effectSettings().parameters, (std::vector<float>{1.0f, 480}));
    EXPECT_EQ(preferences().effectValues()[QStringLiteral("sample")][amount], 7.0);

    for (const char* id : {"none", "deleted-effect"}) {
        selection->setSelectedEffectID(QString::fromLatin1(id));
        EXPECT_FALSE(selection->effectSettings().enabled) << id;
        EXPECT_FALSE(selection->effectSettings().effect) << id;
        EXPECT_EQ(selection->currentEffect(), nullptr);
        EXPECT_EQ(selection->effectValue(amount), 0);
    }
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

    selection->setEffectValue(0.25, amount);
    EXPECT_EQ(selection->selectedPresetName(), std::nullopt);
    EXPECT_FALSE(preferences().defaults().contains(QStringLiteral("selectedPresetName")));
    const EffectValueMap stored = selection->effectValues()[QStringLiteral("sample")];
    EXPECT_EQ(stored, (EffectValueMap{{amount, 0.25}, {count, 120}, {QStringLiteral("extra"), 7}}));
    EXPECT_EQ(selection->effectSettings().parameters, (std::vector<float>{0.25f, 120}));

    selection->setSelectedEffectID(QStringLiteral("none"));
    selection->setEffectValue(0.75, amount); // no current effect: nothing happens
    EXPECT_EQ(selection->effectValues()[QStringLiteral("sample")][amount], 0.25);
}

TEST_F(EffectSelectionTest, SettingsAreReadAtStart)
{
    preferences().setEffectsEnabled(true);
    preferences().setSelectedEffectID(QStringLiteral("crt"));
    preferences().setSelectedPresetName(QStringLiteral("Arcade"));
    const auto selection = makeSelection();
    const EffectSettings settings = selection->effectSettings();
    ASSERT_TRUE(settings.enabled);
    EXPECT_EQ(settings.effect->id, QStringLiteral("crt"));
    EXPECT_TRUE(settings.effect->isBuiltIn);
    ASSERT_EQ(settings.parameters.size(), 12u);
    EXPECT_EQ(settings.parameters[2], 240.0f);
    EXPECT_FALSE(selection->effectCatalogToken().isNull());
}

TEST_F(EffectSelectionTest, ImportStoresTheBytesReloadsAndSelects)
{
    const auto selection = makeSelection();
    selection->setSelectedPresetName(QStringLiteral("Strong"));
    const QUuid token = selection->effectCatalogToken();
    // Written by hand: the stored file keeps the bytes exactly as they were read.
    const QByteArray bytes = R"({"id":"mine","name":"Mine","description":"","source":"s","parameters":[],"presets":[],"x":1})";

    EXPECT_EQ(selection->importEffect(packageFile(bytes)), std::nullopt);
    QFile stored(folder() + QStringLiteral("/mine.vmfx"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), bytes);
    EXPECT_NE(selection->effectCatalogToken(), token);
    EXPECT_EQ(selection->selectedEffectID(), QStringLiteral("mine"));
    EXPECT_EQ(selection->selectedPresetName(), std::nullopt);
    EXPECT_TRUE(selection->effectsEnabled());
    EXPECT_TRUE(preferences().effectsEnabled());
    EXPECT_EQ(selection->effectSettings().effect->id, QStringLiteral("mine"));
    EXPECT_EQ(validated, QStringList{"mine"});

    // The same id again replaces the stored file.
    const QByteArray changed = R"({"id":"mine","name":"Mine 2","description":"","source":"t","parameters":[],"presets":[]})";
    EXPECT_EQ(selection->importEffect(packageFile(changed)), std::nullopt);
    EXPECT_EQ(selection->currentEffect()->name, QStringLiteral("Mine 2"));
}

TEST_F(EffectSelectionTest, ImportFailuresChangeNothing)
{
    const auto selection = makeSelection();
    selection->setSelectedEffectID(QStringLiteral("sample"));
    selection->setEffectsEnabled(false);
    const QUuid token = selection->effectCatalogToken();
    const QByteArray valid = encodeEffectPackage(sampleEffect(QStringLiteral("new"), QStringLiteral("New")));

    struct Case {
        const char* what;
        std::optional<QByteArray> bytes; // written to the file to import, else path is used
        QString path;
        std::optional<QString> validator;
        const char* prefix;
    };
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
        validatorAnswer = c.validator;
        const std::optional<QString> error = selection->importEffect(c.bytes ? packageFile(*c.bytes) : c.path);
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->startsWith(QString::fromUtf8(c.prefix))) << error->toStdString();
        EXPECT_EQ(selection->selectedEffectID(), QStringLiteral("sample"));
        EXPECT_FALSE(selection->effectsEnabled());
        EXPECT_EQ(selection->effectCatalogToken(), token);
    }
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/crt.vmfx")));
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/new.vmfx")));
}

TEST_F(EffectSelectionTest, ImportWithoutAWritableFolderIsASaveFailure)
{
    AppPreferences::installSharedForTesting(makeMemoryPreferencesStore());
    QFile blocker(home.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EffectSelection selection(preferences(), home.filePath(QStringLiteral("blocker/Effects")), {});
    const auto error = selection.importEffect(packageFile(encodeEffectPackage(sampleEffect(QStringLiteral("x")))));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->startsWith(QStringLiteral("Could not save the effect: "))) << error->toStdString();
}

TEST_F(EffectSelectionTest, CompileErrorAndRevealGoThroughTheirHooks)
{
    const auto selection = makeSelection();
    EXPECT_EQ(selection->currentEffectCompileError(), std::nullopt);
    selection->setSelectedEffectID(QStringLiteral("sample"));
    EXPECT_EQ(selection->currentEffectCompileError(), std::nullopt); // no renderer yet
    selection->setCompileErrorLookup([](const QString& id) { return std::optional<QString>(id + QStringLiteral(" failed")); });
    EXPECT_EQ(selection->currentEffectCompileError(), QStringLiteral("sample failed"));

    QDir(folder()).removeRecursively();
    QString shown;
    selection->setFolderRevealer([&](const QString& path) { shown = path; });
    selection->revealEffectsFolder();
    EXPECT_EQ(shown, folder());
    EXPECT_TRUE(QDir(folder()).exists());
}
