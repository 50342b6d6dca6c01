/*
 * Builds the capture controller on a simulated capture system with stored effect preferences, and
 * checks that it fills the effects folder under HOME, takes up the stored selection and writes a
 * change back to the preferences.
 */
#include "foundation/AppPreferences.h"
#include "capture/DeviceObj.h"
#include "platform/video/simulated/SimulatedCaptureSystem.h"
#include "tests/support/EnvironmentVariable.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vidmira;

TEST(DeviceObjEffects, StartUpSeedsTheHomeEffectsFolderAndFollowsTheStoredSelection)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Set before the controller is built, since its start writes into this folder; otherwise the
    // files would land in the real home.
    const vidmira::testing::EnvironmentVariable homeVariable("HOME", QFile::encodeName(home.path()).constData());
    AppPreferences::installSharedForTesting(makeMemoryPreferencesStore());
    AppPreferences::shared().setEffectsEnabled(true);
    AppPreferences::shared().setSelectedEffectID(QStringLiteral("pixelate"));
    AppPreferences::shared().setEffectValues({{QStringLiteral("pixelate"), {{QStringLiteral("granularity"), 99}}}});

    DeviceObj controller(std::make_shared<platform::simulated::SimulatedCaptureSystem>(), AppPreferences::shared());
    const DeviceObj::EffectSettings settings = controller.effectSettingsSnapshot();
    ASSERT_TRUE(settings.enabled);
    EXPECT_EQ(settings.effect->id, QStringLiteral("pixelate"));
    // The stored 99 arrives as 48: a stored value is adjusted before use, not passed on as it
    // stands.
    EXPECT_EQ(settings.parameters, std::vector<float>{48.0f});
    // Eleven built-in effects and one example.
    EXPECT_EQ(QDir(home.filePath(QStringLiteral(".local/share/Vidmira/Effects"))).entryList(QDir::Files).size(), 12);
    EXPECT_EQ(controller.effects().effectLibrary().effects().last().id, QStringLiteral("rolling-scanlines"));

    controller.effects().setEffectsEnabled(false);
    EXPECT_FALSE(controller.effectSettingsSnapshot().enabled);
    EXPECT_FALSE(AppPreferences::shared().effectsEnabled());
}
