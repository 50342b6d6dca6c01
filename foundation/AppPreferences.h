#pragma once

#include "foundation/PreferencesStore.h"
#include "foundation/PreferredVideoMode.h"
#include "foundation/VideoColorMode.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace vidmira {

using FriendlyNames = QMap<QString, QString>;
using EffectValues = QMap<QString, QMap<QString, double>>;

// The application's settings. Each setting is read once at creation; every assignment
// publishes the value (its change signal), then writes it to the store at once, also
// when it equals the old value. Main thread only.
class AppPreferences : public QObject {
    Q_OBJECT
    Q_PROPERTY(vidmira::VideoColorMode videoColorMode READ videoColorMode WRITE setVideoColorMode NOTIFY videoColorModeChanged)
    Q_PROPERTY(int sharpeningStrength READ sharpeningStrength WRITE setSharpeningStrength NOTIFY sharpeningStrengthChanged)
    Q_PROPERTY(bool metalFXEnabled READ metalFXEnabled WRITE setMetalFXEnabled NOTIFY metalFXEnabledChanged)
    Q_PROPERTY(bool metricsOverlayEnabled READ metricsOverlayEnabled WRITE setMetricsOverlayEnabled NOTIFY metricsOverlayEnabledChanged)
    Q_PROPERTY(bool consoleOverlayEnabled READ consoleOverlayEnabled WRITE setConsoleOverlayEnabled NOTIFY consoleOverlayEnabledChanged)
    Q_PROPERTY(bool showHiddenAudioDevices READ showHiddenAudioDevices WRITE setShowHiddenAudioDevices NOTIFY showHiddenAudioDevicesChanged)
    Q_PROPERTY(bool showAllVideoFrameRates READ showAllVideoFrameRates WRITE setShowAllVideoFrameRates NOTIFY showAllVideoFrameRatesChanged)
    Q_PROPERTY(bool alwaysUseBestVideoMode READ alwaysUseBestVideoMode WRITE setAlwaysUseBestVideoMode NOTIFY alwaysUseBestVideoModeChanged)
    Q_PROPERTY(QList<vidmira::PreferredVideoMode> preferredVideoModes READ preferredVideoModes WRITE setPreferredVideoModes NOTIFY preferredVideoModesChanged)
    Q_PROPERTY(std::optional<QString> selectedAudioDeviceUID READ selectedAudioDeviceUID WRITE setSelectedAudioDeviceUID NOTIFY selectedAudioDeviceUIDChanged)
    Q_PROPERTY(bool audioEnabled READ audioEnabled WRITE setAudioEnabled NOTIFY audioEnabledChanged)
    Q_PROPERTY(bool automationReadAccessEnabled READ automationReadAccessEnabled WRITE setAutomationReadAccessEnabled NOTIFY automationReadAccessEnabledChanged)
    Q_PROPERTY(bool automationControlEnabled READ automationControlEnabled WRITE setAutomationControlEnabled NOTIFY automationControlEnabledChanged)
    Q_PROPERTY(bool automationShowsActivity READ automationShowsActivity WRITE setAutomationShowsActivity NOTIFY automationShowsActivityChanged)
    Q_PROPERTY(vidmira::FriendlyNames mirakeyFriendlyNames READ mirakeyFriendlyNames WRITE setMirakeyFriendlyNames NOTIFY mirakeyFriendlyNamesChanged)
    Q_PROPERTY(bool effectsEnabled READ effectsEnabled WRITE setEffectsEnabled NOTIFY effectsEnabledChanged)
    Q_PROPERTY(QString selectedEffectID READ selectedEffectID WRITE setSelectedEffectID NOTIFY selectedEffectIDChanged)
    Q_PROPERTY(std::optional<QString> selectedPresetName READ selectedPresetName WRITE setSelectedPresetName NOTIFY selectedPresetNameChanged)
    Q_PROPERTY(vidmira::EffectValues effectValues READ effectValues WRITE setEffectValues NOTIFY effectValuesChanged)

public:
    // The longest friendly name kept (UTF-16 units); a longer one is cut there.
    static constexpr qsizetype maxFriendlyNameLength = 256;

    // The one instance, made on first use with the user's store.
    static AppPreferences& shared();

    // Makes the shared instance anew on the given store (tests: an in-memory store).
    static void installSharedForTesting(std::unique_ptr<PreferencesStore> store);

    // The store itself, for the keys other parts keep beside the settings
    // ("selectedVideoDeviceID" and its siblings, the watcher's keys, "effectsSeeded.v3").
    PreferencesStore& defaults() { return *defaults_; }

    VideoColorMode videoColorMode() const { return videoColorMode_; }
    int sharpeningStrength() const { return sharpeningStrength_; }
    bool metalFXEnabled() const { return metalFXEnabled_; }
    bool metricsOverlayEnabled() const { return metricsOverlayEnabled_; }
    bool consoleOverlayEnabled() const { return consoleOverlayEnabled_; }
    bool showHiddenAudioDevices() const { return showHiddenAudioDevices_; }
    bool showAllVideoFrameRates() const { return showAllVideoFrameRates_; }
    bool alwaysUseBestVideoMode() const { return alwaysUseBestVideoMode_; }
    const QList<PreferredVideoMode>& preferredVideoModes() const { return preferredVideoModes_; }
    const std::optional<QString>& selectedAudioDeviceUID() const { return selectedAudioDeviceUID_; }
    bool audioEnabled() const { return audioEnabled_; }
    bool automationReadAccessEnabled() const { return automationReadAccessEnabled_; }
    bool automationControlEnabled() const { return automationControlEnabled_; }
    bool automationShowsActivity() const { return automationShowsActivity_; }
    const FriendlyNames& mirakeyFriendlyNames() const { return mirakeyFriendlyNames_; }
    bool effectsEnabled() const { return effectsEnabled_; }
    const QString& selectedEffectID() const { return selectedEffectID_; }
    const std::optional<QString>& selectedPresetName() const { return selectedPresetName_; }
    const EffectValues& effectValues() const { return effectValues_; }

    void setVideoColorMode(VideoColorMode value);
    void setSharpeningStrength(int value);
    void setMetalFXEnabled(bool value);
    void setMetricsOverlayEnabled(bool value);
    void setConsoleOverlayEnabled(bool value);
    void setShowHiddenAudioDevices(bool value);
    void setShowAllVideoFrameRates(bool value);
    void setAlwaysUseBestVideoMode(bool value);
    void setPreferredVideoModes(const QList<PreferredVideoMode>& value);
    void setSelectedAudioDeviceUID(const std::optional<QString>& value);
    void setAudioEnabled(bool value);
    void setAutomationReadAccessEnabled(bool value);
    void setAutomationControlEnabled(bool value);
    void setAutomationShowsActivity(bool value);
    void setMirakeyFriendlyNames(const FriendlyNames& value);
    void setEffectsEnabled(bool value);
    void setSelectedEffectID(const QString& value);
    void setSelectedPresetName(const std::optional<QString>& value);
    void setEffectValues(const EffectValues& value);

    std::optional<PreferredVideoMode> preferredVideoMode(const QString& deviceID) const;
    // Three assignments: drop the device's entry, append the mode, sort by device name.
    void setPreferredVideoMode(const PreferredVideoMode& mode);
    // One assignment, also when the device had no entry.
    void clearPreferredVideoMode(const QString& deviceID);

    std::optional<QString> mirakeyFriendlyName(const QUuid& dongle) const;
    // Trims the name; an empty result removes the dongle's entry.
    void setMirakeyFriendlyName(const QString& name, const QUuid& dongle);

signals:
    void videoColorModeChanged();
    void sharpeningStrengthChanged();
    void metalFXEnabledChanged();
    void metricsOverlayEnabledChanged();
    void consoleOverlayEnabledChanged();
    void showHiddenAudioDevicesChanged();
    void showAllVideoFrameRatesChanged();
    void alwaysUseBestVideoModeChanged();
    void preferredVideoModesChanged();
    void selectedAudioDeviceUIDChanged();
    void audioEnabledChanged();
    void automationReadAccessEnabledChanged();
    void automationControlEnabledChanged();
    void automationShowsActivityChanged();
    void mirakeyFriendlyNamesChanged();
    void effectsEnabledChanged();
    void selectedEffectIDChanged();
    void selectedPresetNameChanged();
    void effectValuesChanged();

private:
    explicit AppPreferences(std::unique_ptr<PreferencesStore> store);

    std::unique_ptr<PreferencesStore> defaults_;
    VideoColorMode videoColorMode_ = VideoColorMode::automatic;
    int sharpeningStrength_ = 0;
    bool metalFXEnabled_ = false;
    bool metricsOverlayEnabled_ = false;
    bool consoleOverlayEnabled_ = false;
    bool showHiddenAudioDevices_ = false;
    bool showAllVideoFrameRates_ = false;
    bool alwaysUseBestVideoMode_ = false;
    QList<PreferredVideoMode> preferredVideoModes_;
    std::optional<QString> selectedAudioDeviceUID_;
    bool audioEnabled_ = false;
    bool automationReadAccessEnabled_ = true;
    bool automationControlEnabled_ = false;
    bool automationShowsActivity_ = true;
    FriendlyNames mirakeyFriendlyNames_;
    bool effectsEnabled_ = false;
    QString selectedEffectID_ = QStringLiteral("none");
    std::optional<QString> selectedPresetName_;
    EffectValues effectValues_;
};

} // namespace vidmira
