/*
 * Checks that the settings state starts from what the preferences store holds, and that its
 * setters write through to that store while keeping the state's own snapshot current. The fixture
 * puts a recording store behind the shared preferences before each test, so a state built on them
 * reads known values and its writes can be counted by key.
 */
#include "renderingsettings/RenderingSettingsState.h"

#include "foundation/AppPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "tests/fakes/RecordingPreferencesStore.h"

#include <gtest/gtest.h>

#include <functional>

namespace vidmira {
namespace {

class RenderingSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto store = std::make_unique<testing::RecordingPreferencesStore>();
        store->setValue(preferenceKeys::sharpeningStrength, 2);
        store->setValue(preferenceKeys::metricsOverlayEnabled, true);
        // Seeding goes through setValue as well, so its writes are dropped and the record starts
        // with the test's own.
        store->writes.clear();
        // The plain pointer is taken before the move gives the store away, and is good only while
        // that store stays installed.
        recorder = store.get();
        AppPreferences::installSharedForTesting(std::move(store));
    }
    void TearDown() override { AppPreferences::installSharedForTesting(makeMemoryPreferencesStore()); }

    testing::RecordingPreferencesStore* recorder = nullptr;
};

TEST_F(RenderingSettingsTest, StartsFromTheStoredSettings)
{
    RenderingSettingsState state{AppPreferences::shared()};
    EXPECT_EQ(state.sharpeningStrength(), 2);
    EXPECT_TRUE(state.metricsOverlayEnabled());
    // Sharpening and the metrics overlay were seeded; the other two were never stored and come out
    // false.
    EXPECT_EQ(state.snapshot(), (RenderingSettings{2, false, true, false}));
}

TEST_F(RenderingSettingsTest, EverySetterWritesBackAndRefreshesTheCopy)
{
    RenderingSettingsState state{AppPreferences::shared()};
    // The rows share one state, so each expected value includes the changes of the rows before it:
    // the 7 from the first row stays in the rest. Reordering rows breaks them.
    struct Case {
        const char* key;
        std::function<void()> set;
        RenderingSettings after;
    } cases[] = {
        {preferenceKeys::sharpeningStrength, [&] { state.setSharpeningStrength(7); }, {7, false, true, false}},
        {preferenceKeys::metalFXEnabled, [&] { state.setMetalFXEnabled(true); }, {7, true, true, false}},
        {preferenceKeys::metricsOverlayEnabled, [&] { state.setMetricsOverlayEnabled(false); }, {7, true, false, false}},
        {preferenceKeys::consoleOverlayEnabled, [&] { state.setConsoleOverlayEnabled(true); }, {7, true, false, true}},
        // The same value again still writes and copies.
        {preferenceKeys::consoleOverlayEnabled, [&] { state.setConsoleOverlayEnabled(true); }, {7, true, false, true}},
    };
    for (const auto& c : cases) {
        // Counted as a difference because the console overlay key appears in two rows.
        const auto writes = recorder->writesOf(c.key);
        c.set();
        EXPECT_EQ(recorder->writesOf(c.key), writes + 1) << c.key;
        EXPECT_EQ(state.snapshot(), c.after) << c.key;
    }
    EXPECT_EQ(AppPreferences::shared().sharpeningStrength(), 7) << "stored as given, clamped only when drawn";
}

} // namespace
} // namespace vidmira
