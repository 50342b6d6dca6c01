#include "foundation/AppPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/PreferencesFile.h"
#include "tests/fakes/RecordingPreferencesStore.h"
#include "tests/support/EnvironmentVariable.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace vidmira;
using vidmira::testing::RecordingPreferencesStore;

namespace {

const QUuid dongle = QUuid::fromString(QStringLiteral("{6f1c2b3a-0d4e-4f5a-8b9c-a1b2c3d4e5f6}"));
const QString dongleKey = QStringLiteral("6F1C2B3A-0D4E-4F5A-8B9C-A1B2C3D4E5F6");

PreferredVideoMode mode(const char* id, const char* name, int width = 1920)
{
    return {QString::fromUtf8(id), QString::fromUtf8(name), width, 1080, 0x59555959u, 60};
}

QStringList deviceIDs(const QList<PreferredVideoMode>& modes)
{
    QStringList ids;
    for (const auto& m : modes)
        ids.append(m.deviceID);
    return ids;
}

// Counts the calls of a change signal and notes how often the store had written the
// setting's key at each call.
class Observer : public QObject {
    Q_OBJECT
public:
    Observer(const RecordingPreferencesStore& store, QString key)
        : store_(store)
        , key_(std::move(key))
    {
    }

    int notifications = 0;
    std::vector<qsizetype> writesSeen;

public slots:
    void changed()
    {
        ++notifications;
        writesSeen.push_back(store_.writesOf(key_));
    }

private:
    const RecordingPreferencesStore& store_;
    QString key_;
};

class AppPreferencesTest : public ::testing::Test {
protected:
    void TearDown() override { AppPreferences::installSharedForTesting(makeMemoryPreferencesStore()); }

    AppPreferences& open(const std::function<void(PreferencesStore&)>& fill = {})
    {
        auto store = std::make_unique<RecordingPreferencesStore>();
        if (fill)
            fill(*store);
        store->writes.clear();
        store_ = store.get();
        AppPreferences::installSharedForTesting(std::move(store));
        return AppPreferences::shared();
    }

    std::unique_ptr<Observer> observe(AppPreferences& preferences, const char* property)
    {
        auto observer = std::make_unique<Observer>(*store_, QString::fromLatin1(property));
        const QMetaObject* meta = preferences.metaObject();
        const QMetaMethod signal = meta->property(meta->indexOfProperty(property)).notifySignal();
        QObject::connect(&preferences, signal, observer.get(),
                         observer->metaObject()->method(observer->metaObject()->indexOfSlot("changed()")));
        return observer;
    }

    RecordingPreferencesStore* store_ = nullptr;
};

} // namespace

TEST_F(AppPreferencesTest, EmptyStoreGivesEveryDefault)
{
    const AppPreferences& p = open();
    EXPECT_EQ(p.videoColorMode(), VideoColorMode::automatic);
    EXPECT_EQ(p.sharpeningStrength(), 0);
    EXPECT_FALSE(p.metalFXEnabled());
    EXPECT_FALSE(p.metricsOverlayEnabled());
    EXPECT_FALSE(p.consoleOverlayEnabled());
    EXPECT_FALSE(p.showHiddenAudioDevices());
    EXPECT_FALSE(p.showAllVideoFrameRates());
    EXPECT_FALSE(p.alwaysUseBestVideoMode());
    EXPECT_TRUE(p.preferredVideoModes().isEmpty());
    EXPECT_EQ(p.selectedAudioDeviceUID(), std::nullopt);
    EXPECT_FALSE(p.audioEnabled());
    EXPECT_TRUE(p.automationReadAccessEnabled());
    EXPECT_FALSE(p.automationControlEnabled());
    EXPECT_TRUE(p.automationShowsActivity());
    EXPECT_TRUE(p.mirakeyFriendlyNames().isEmpty());
    EXPECT_FALSE(p.effectsEnabled());
    EXPECT_EQ(p.selectedEffectID(), QStringLiteral("none"));
    EXPECT_EQ(p.selectedPresetName(), std::nullopt);
    EXPECT_TRUE(p.effectValues().isEmpty());
    EXPECT_TRUE(store_->writes.isEmpty());
}

TEST_F(AppPreferencesTest, LoadsEachKeyByItsRule)
{
    using Store = PreferencesStore;
    struct Case {
        const char* what;
        std::function<void(Store&)> fill;
        std::function<bool(const AppPreferences&)> holds;
    };
    const auto colorMode = [](QVariant stored, VideoColorMode expected) {
        return Case{"videoColorMode", [=](Store& s) { s.setValue(preferenceKeys::videoColorMode, stored); },
                    [=](const AppPreferences& p) { return p.videoColorMode() == expected; }};
    };
    const Case cases[] = {
        colorMode(QStringLiteral("rec709"), VideoColorMode::rec709),
        colorMode(QStringLiteral("displayP3"), VideoColorMode::displayP3),
        colorMode(QStringLiteral("Rec709"), VideoColorMode::automatic),
        colorMode(QStringLiteral("sRGB"), VideoColorMode::automatic),
        colorMode(2, VideoColorMode::automatic),
        colorMode(QByteArray("rec709"), VideoColorMode::automatic),
        {"sharpening 3", [](Store& s) { s.setInteger("sharpeningStrength", 3); },
         [](const AppPreferences& p) { return p.sharpeningStrength() == 3; }},
        {"sharpening 7 is not clamped", [](Store& s) { s.setInteger("sharpeningStrength", 7); },
         [](const AppPreferences& p) { return p.sharpeningStrength() == 7; }},
        {"sharpening as text", [](Store& s) { s.setString("sharpeningStrength", "2"); },
         [](const AppPreferences& p) { return p.sharpeningStrength() == 2; }},
        {"Boolean as text", [](Store& s) { s.setString("metalFXEnabled", "true"); },
         [](const AppPreferences& p) { return p.metalFXEnabled(); }},
        {"Boolean as number", [](Store& s) { s.setInteger("audioEnabled", 1); },
         [](const AppPreferences& p) { return p.audioEnabled(); }},
        {"read access off", [](Store& s) { s.setBool("automationReadAccessEnabled", false); },
         [](const AppPreferences& p) { return !p.automationReadAccessEnabled(); }},
        {"activity hidden", [](Store& s) { s.setString("automationShowsActivity", "false"); },
         [](const AppPreferences& p) { return !p.automationShowsActivity(); }},
        {"control on", [](Store& s) { s.setBool("automationControlEnabled", true); },
         [](const AppPreferences& p) { return p.automationControlEnabled(); }},
        {"effect id", [](Store& s) { s.setString("selectedEffectID", "crt"); },
         [](const AppPreferences& p) { return p.selectedEffectID() == QStringLiteral("crt"); }},
        {"preset name", [](Store& s) { s.setString("selectedPresetName", "Warm"); },
         [](const AppPreferences& p) { return p.selectedPresetName() == QStringLiteral("Warm"); }},
        {"audio input", [](Store& s) { s.setString("selectedAudioDeviceUID", "alsa:2"); },
         [](const AppPreferences& p) { return p.selectedAudioDeviceUID() == QStringLiteral("alsa:2"); }},
        {"list stored as text", [](Store& s) { s.setString("preferredVideoModes", "[]"); },
         [](const AppPreferences& p) { return p.preferredVideoModes().isEmpty(); }},
        {"effect values", [](Store& s) { s.setData("effectValues", "{\"crt\":{\"curve\":0.5,\"scan\":2}}"); },
         [](const AppPreferences& p) { return p.effectValues().value("crt").value("scan") == 2.0; }},
        {"effect value as text", [](Store& s) { s.setData("effectValues", "{\"crt\":{\"curve\":\"0.5\"}}"); },
         [](const AppPreferences& p) { return p.effectValues().isEmpty(); }},
        {"effect not an object", [](Store& s) { s.setData("effectValues", "{\"crt\":3}"); },
         [](const AppPreferences& p) { return p.effectValues().isEmpty(); }},
        {"friendly name as number", [](Store& s) { s.setData("mirakeyFriendlyNames", "{\"A\":1}"); },
         [](const AppPreferences& p) { return p.mirakeyFriendlyNames().isEmpty(); }},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.holds(open(c.fill))) << c.what;
}

TEST_F(AppPreferencesTest, EveryAssignmentNotifiesThenWritesAlsoWhenEqual)
{
    AppPreferences& p = open();
    const QMetaObject* meta = p.metaObject();
    ASSERT_EQ(meta->propertyCount() - meta->propertyOffset(), 19);
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        ASSERT_TRUE(property.hasNotifySignal()) << property.name();
        const auto observer = observe(p, property.name());
        store_->writes.clear();
        // The value it already has: still one notification, then one write of its key.
        ASSERT_TRUE(property.write(&p, property.read(&p))) << property.name();
        EXPECT_EQ(observer->notifications, 1) << property.name();
        EXPECT_EQ(observer->writesSeen, std::vector<qsizetype>{0}) << property.name();
        EXPECT_EQ(store_->writes, QStringList{QString::fromLatin1(property.name())});
    }
}

TEST_F(AppPreferencesTest, WritesEachSettingAsItsKind)
{
    AppPreferences& p = open();
    p.setVideoColorMode(VideoColorMode::displayP3);
    p.setSharpeningStrength(2);
    p.setConsoleOverlayEnabled(true);
    p.setSelectedEffectID(QStringLiteral("crt"));
    p.setPreferredVideoModes({});
    p.setEffectValues({{QStringLiteral("crt"), {{QStringLiteral("curve"), 0.25}}}});
    const PreferencesStore& s = p.defaults();
    EXPECT_EQ(s.value("videoColorMode"), QVariant(QStringLiteral("displayP3")));
    EXPECT_EQ(s.value("sharpeningStrength").toLongLong(), 2);
    EXPECT_EQ(s.value("consoleOverlayEnabled"), QVariant(true));
    EXPECT_EQ(s.value("selectedEffectID"), QVariant(QStringLiteral("crt")));
    EXPECT_EQ(s.dataValue("preferredVideoModes"), QByteArray("[]"));
    EXPECT_EQ(s.dataValue("effectValues"), QByteArray("{\"crt\":{\"curve\":0.25}}"));
}

TEST_F(AppPreferencesTest, CollectionsThatCannotBeEncodedRemoveTheirKey)
{
    AppPreferences& p = open();
    p.setPreferredVideoModes({mode("a", "A")});
    p.setEffectValues({{QStringLiteral("crt"), {{QStringLiteral("curve"), 1}}}});
    ASSERT_TRUE(p.defaults().contains("preferredVideoModes"));
    PreferredVideoMode broken = mode("a", "A");
    broken.frameRate = NAN;
    p.setPreferredVideoModes({broken});
    p.setEffectValues({{QStringLiteral("crt"), {{QStringLiteral("curve"), INFINITY}}}});
    EXPECT_FALSE(p.defaults().contains("preferredVideoModes"));
    EXPECT_FALSE(p.defaults().contains("effectValues"));
    EXPECT_EQ(p.preferredVideoModes().size(), 1);
}

TEST_F(AppPreferencesTest, AnUndecodableListLoadsEmptyAndItsBytesStayUntilTheNextChange)
{
    const QByteArray stored =
        "[{\"deviceID\":\"a\",\"deviceName\":\"A\",\"width\":1,\"height\":1,\"pixelFormat\":1,\"frameRate\":30},"
        "{\"deviceID\":\"b\",\"deviceName\":\"B\",\"width\":1,\"height\":1,\"pixelFormat\":1}]";
    AppPreferences& p = open([&](PreferencesStore& s) { s.setData("preferredVideoModes", stored); });
    EXPECT_TRUE(p.preferredVideoModes().isEmpty());
    EXPECT_EQ(p.preferredVideoMode(QStringLiteral("a")), std::nullopt);
    EXPECT_EQ(p.defaults().dataValue("preferredVideoModes"), stored);
    p.setPreferredVideoMode(mode("c", "C"));
    EXPECT_EQ(decodePreferredVideoModes(*p.defaults().dataValue("preferredVideoModes")),
              QList<PreferredVideoMode>{mode("c", "C")});
}

TEST_F(AppPreferencesTest, SavingAModeReplacesTheDevicesEntryAndSortsNaturally)
{
    AppPreferences& p = open();
    const auto observer = observe(p, "preferredVideoModes");
    p.setPreferredVideoMode(mode("ten", "Cam 10"));
    EXPECT_EQ(observer->notifications, 3);
    EXPECT_EQ(store_->writesOf("preferredVideoModes"), 3);
    p.setPreferredVideoMode(mode("two", "Cam 2"));
    p.setPreferredVideoMode(mode("twin-1", "Twin"));
    p.setPreferredVideoMode(mode("three", "cam 3"));
    p.setPreferredVideoMode(mode("twin-2", "twin"));
    p.setPreferredVideoMode(mode("two", "Cam 2", 1280));
    EXPECT_EQ(deviceIDs(p.preferredVideoModes()),
              (QStringList{"two", "three", "ten", "twin-1", "twin-2"}));
    EXPECT_EQ(p.preferredVideoMode(QStringLiteral("two"))->width, 1280);
    EXPECT_EQ(decodePreferredVideoModes(*p.defaults().dataValue("preferredVideoModes")), p.preferredVideoModes());
}

TEST_F(AppPreferencesTest, ClearingAModeIsOneAssignmentEvenWithoutAnEntry)
{
    AppPreferences& p = open();
    p.setPreferredVideoMode(mode("a", "A"));
    const auto observer = observe(p, "preferredVideoModes");
    store_->writes.clear();
    p.clearPreferredVideoMode(QStringLiteral("nobody"));
    EXPECT_EQ(observer->notifications, 1);
    EXPECT_EQ(store_->writesOf("preferredVideoModes"), 1);
    p.clearPreferredVideoMode(QStringLiteral("a"));
    EXPECT_EQ(observer->notifications, 2);
    EXPECT_TRUE(p.preferredVideoModes().isEmpty());
    EXPECT_EQ(p.defaults().dataValue("preferredVideoModes"), QByteArray("[]"));
}

TEST_F(AppPreferencesTest, FriendlyNamesAreTrimmedAndBlankOnesLeaveTheStore)
{
    AppPreferences& p = open();
    p.setMirakeyFriendlyName(QStringLiteral("  Desk PC\n"), dongle);
    EXPECT_EQ(p.mirakeyFriendlyName(dongle), QStringLiteral("Desk PC"));
    EXPECT_EQ(p.mirakeyFriendlyNames().keys(), QStringList{dongleKey});
    EXPECT_EQ(p.defaults().dataValue("mirakeyFriendlyNames"),
              QByteArray("{\"") + dongleKey.toLatin1() + "\":\"Desk PC\"}");
    p.setMirakeyFriendlyName(QStringLiteral(" \t "), dongle);
    EXPECT_EQ(p.mirakeyFriendlyName(dongle), std::nullopt);
    EXPECT_EQ(p.defaults().dataValue("mirakeyFriendlyNames"), QByteArray("{}"));
}

TEST_F(AppPreferencesTest, AFriendlyNameIsKeptToABoundedLength)
{
    AppPreferences& p = open();
    p.setMirakeyFriendlyName(QStringLiteral("  ") + QStringLiteral("n").repeated(1'000'000), dongle);
    EXPECT_EQ(p.mirakeyFriendlyName(dongle), QStringLiteral("n").repeated(AppPreferences::maxFriendlyNameLength));
    const QJsonObject written = QJsonDocument::fromJson(*p.defaults().dataValue("mirakeyFriendlyNames")).object();
    EXPECT_EQ(written.value(dongleKey).toString().size(), AppPreferences::maxFriendlyNameLength);
}

TEST_F(AppPreferencesTest, StoredFriendlyNamesLoadAsTheyStand)
{
    const QUuid other = QUuid::createUuid();
    const QByteArray stored = "{\"" + dongleKey.toLatin1() + "\":\"   \",\"" +
        other.toString(QUuid::WithoutBraces).toLower().toLatin1() + "\":\"Lower\"}";
    AppPreferences& p = open([&](PreferencesStore& s) { s.setData("mirakeyFriendlyNames", stored); });
    // A blank name is shown as it was stored; a lower-case key loads but is never found.
    EXPECT_EQ(p.mirakeyFriendlyName(dongle), QStringLiteral("   "));
    EXPECT_EQ(p.mirakeyFriendlyNames().size(), 2);
    EXPECT_EQ(p.mirakeyFriendlyName(other), std::nullopt);
    // The next change of the map drops the blank name from the store, not from memory.
    p.setMirakeyFriendlyNames(p.mirakeyFriendlyNames());
    const QJsonObject written = QJsonDocument::fromJson(*p.defaults().dataValue("mirakeyFriendlyNames")).object();
    EXPECT_EQ(written.keys(), QStringList{other.toString(QUuid::WithoutBraces).toLower()});
    EXPECT_EQ(p.mirakeyFriendlyName(dongle), QStringLiteral("   "));
}

TEST_F(AppPreferencesTest, EmptyOrAbsentOptionalTextRemovesItsKey)
{
    AppPreferences& p = open();
    p.setSelectedPresetName(QStringLiteral("Warm"));
    p.setSelectedAudioDeviceUID(QStringLiteral("alsa:2"));
    ASSERT_TRUE(p.defaults().contains("selectedPresetName"));
    p.setSelectedPresetName(QString());
    p.setSelectedAudioDeviceUID(std::nullopt);
    EXPECT_FALSE(p.defaults().contains("selectedPresetName"));
    EXPECT_FALSE(p.defaults().contains("selectedAudioDeviceUID"));
    EXPECT_EQ(p.selectedPresetName(), QString());
    EXPECT_EQ(p.selectedAudioDeviceUID(), std::nullopt);
}

TEST_F(AppPreferencesTest, SettingsSurviveARestartWithTheUserStore)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const vidmira::testing::EnvironmentVariable config("XDG_CONFIG_HOME", folder.path().toUtf8().constData());

    AppPreferences::installSharedForTesting(makeUserPreferencesStore());
    AppPreferences& first = AppPreferences::shared();
    first.setVideoColorMode(VideoColorMode::rec709);
    first.setSharpeningStrength(3);
    first.setAutomationReadAccessEnabled(false);
    first.setAudioEnabled(true);
    first.setPreferredVideoMode({QStringLiteral("usb-1"), QStringLiteral("Cam, \"HD\""), 1920, 1080, 0x4D4A5047u, 59.94});
    first.setSelectedAudioDeviceUID(QStringLiteral("alsa_input.usb-1"));
    first.setMirakeyFriendlyName(QStringLiteral("Desk"), dongle);
    first.setSelectedEffectID(QStringLiteral("crt"));
    first.setSelectedPresetName(QStringLiteral("Warm = 2; cool"));
    first.setEffectValues({{QStringLiteral("crt"), {{QStringLiteral("curve"), 0.1}}}});
    first.defaults().setString(preferenceKeys::watcherWebhookURL, QStringLiteral("https://example.test/hook?a=1,b=2"));
    const QList<PreferredVideoMode> modes = first.preferredVideoModes();
    // A process that ends has written its changes; the next store here opens the file
    // while this one still exists.
    first.defaults().flush();

    AppPreferences::installSharedForTesting(makeUserPreferencesStore());
    const AppPreferences& second = AppPreferences::shared();
    EXPECT_EQ(second.videoColorMode(), VideoColorMode::rec709);
    EXPECT_EQ(second.sharpeningStrength(), 3);
    EXPECT_FALSE(second.automationReadAccessEnabled());
    EXPECT_TRUE(second.automationShowsActivity());
    EXPECT_TRUE(second.audioEnabled());
    EXPECT_FALSE(second.metalFXEnabled());
    EXPECT_EQ(second.preferredVideoModes(), modes);
    EXPECT_EQ(second.selectedAudioDeviceUID(), QStringLiteral("alsa_input.usb-1"));
    EXPECT_EQ(second.mirakeyFriendlyName(dongle), QStringLiteral("Desk"));
    EXPECT_EQ(second.selectedEffectID(), QStringLiteral("crt"));
    EXPECT_EQ(second.selectedPresetName(), QStringLiteral("Warm = 2; cool"));
    EXPECT_EQ(second.effectValues().value("crt").value("curve"), 0.1);
    EXPECT_EQ(AppPreferences::shared().defaults().stringValue(preferenceKeys::watcherWebhookURL),
              QStringLiteral("https://example.test/hook?a=1,b=2"));

}

// Every setting against the settings file: its key holds what it was given, a changed
// value and the default each come back after a restart, and a value of a kind the setting
// does not read (a rectangle) loads as the default, but for the two switches that are on
// by default: the Boolean rules read any value that is no yes as off.
TEST_F(AppPreferencesTest, EverySettingKeepsItsValuesInTheSettingsFile)
{
    struct Case {
        const char* name;
        std::function<void(AppPreferences&)> change;
        bool unreadableGivesDefault = true;
    };
    const auto flag = [](void (AppPreferences::*set)(bool), bool on) {
        return [=](AppPreferences& p) { (p.*set)(on); };
    };
    const Case cases[] = {
        {"videoColorMode", [](AppPreferences& p) { p.setVideoColorMode(VideoColorMode::displayP3); }},
        {"sharpeningStrength", [](AppPreferences& p) { p.setSharpeningStrength(-4); }},
        {"metalFXEnabled", flag(&AppPreferences::setMetalFXEnabled, true)},
        {"metricsOverlayEnabled", flag(&AppPreferences::setMetricsOverlayEnabled, true)},
        {"consoleOverlayEnabled", flag(&AppPreferences::setConsoleOverlayEnabled, true)},
        {"showHiddenAudioDevices", flag(&AppPreferences::setShowHiddenAudioDevices, true)},
        {"showAllVideoFrameRates", flag(&AppPreferences::setShowAllVideoFrameRates, true)},
        {"alwaysUseBestVideoMode", flag(&AppPreferences::setAlwaysUseBestVideoMode, true)},
        {"preferredVideoModes", [](AppPreferences& p) { p.setPreferredVideoModes({mode("a", "A"), mode("b", "B", 640)}); }},
        {"selectedAudioDeviceUID", [](AppPreferences& p) { p.setSelectedAudioDeviceUID(QStringLiteral("alsa:1")); }},
        {"audioEnabled", flag(&AppPreferences::setAudioEnabled, true)},
        {"automationReadAccessEnabled", flag(&AppPreferences::setAutomationReadAccessEnabled, false), false},
        {"automationControlEnabled", flag(&AppPreferences::setAutomationControlEnabled, true)},
        {"automationShowsActivity", flag(&AppPreferences::setAutomationShowsActivity, false), false},
        {"mirakeyFriendlyNames", [](AppPreferences& p) { p.setMirakeyFriendlyName(QStringLiteral("Desk"), dongle); }},
        {"effectsEnabled", flag(&AppPreferences::setEffectsEnabled, true)},
        {"selectedEffectID", [](AppPreferences& p) { p.setSelectedEffectID(QStringLiteral("crt")); }},
        {"selectedPresetName", [](AppPreferences& p) { p.setSelectedPresetName(QStringLiteral("Warm")); }},
        {"effectValues", [](AppPreferences& p) { p.setEffectValues({{QStringLiteral("crt"), {{QStringLiteral("curve"), 0.5}}}}); }},
    };

    const AppPreferences& fresh = open();
    const QMetaObject* meta = fresh.metaObject();
    ASSERT_EQ(std::size(cases), std::size_t(meta->propertyCount() - meta->propertyOffset()));

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("settings.ini"));
    const auto restart = [&]() -> AppPreferences& {
        AppPreferences::installSharedForTesting(makeUserPreferencesStore(path, writePreferencesFile));
        return AppPreferences::shared();
    };
    const auto value = [&](const AppPreferences& p, const char* name) {
        return meta->property(meta->indexOfProperty(name)).read(&p);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(meta->indexOfProperty(c.name), meta->propertyOffset());
        QFile::remove(path);
        const QVariant byDefault = value(open(), c.name);

        c.change(restart());
        const QVariant changed = value(AppPreferences::shared(), c.name);
        ASSERT_NE(changed, byDefault);
        AppPreferences::shared().defaults().flush();
        EXPECT_TRUE(readPreferencesFile(path).values.contains(QString::fromLatin1(c.name)));
        EXPECT_EQ(value(restart(), c.name), changed);

        meta->property(meta->indexOfProperty(c.name)).write(&AppPreferences::shared(), byDefault);
        AppPreferences::shared().defaults().flush();
        EXPECT_EQ(value(restart(), c.name), byDefault);

        AppPreferences::installSharedForTesting(makeMemoryPreferencesStore());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[General]\n" + QByteArray(c.name) + "=@Rect(1 2 3 4)\n");
        file.close();
        const QVariant unreadable = value(restart(), c.name);
        if (c.unreadableGivesDefault)
            EXPECT_EQ(unreadable, byDefault);
        else
            EXPECT_EQ(unreadable, QVariant(false));
    }
}

TEST_F(AppPreferencesTest, SharedIsOneInstance)
{
    open();
    EXPECT_EQ(&AppPreferences::shared(), &AppPreferences::shared());
}

#include "AppPreferencesTest.moc"
