#pragma once

// Every application setting, once. Each row is
//     X(type, name, Name, default, form)
// and gives AppPreferences the property `name` of that type: the getter name(), the
// setter setName(), the change signal nameChanged(), a member holding the value read at
// start (default when the store has none it can read), and the store key "name". The
// form (foundation/SettingForms.h) says how the value is read from and written to the
// store. A new setting is a row here; its users and its pane do the rest.
//
// The types are spelled in full: the rows are expanded inside the class body, where moc
// reads them as written.
#define VIDMIRA_SETTINGS(X)                                                                                            \
    X(vidmira::VideoColorMode, videoColorMode, VideoColorMode, vidmira::VideoColorMode::automatic, ColorModeForm)     \
    X(int, sharpeningStrength, SharpeningStrength, 0, IntegerForm)                                                     \
    X(bool, metalFXEnabled, MetalFXEnabled, false, FlagForm)                                                           \
    X(bool, metricsOverlayEnabled, MetricsOverlayEnabled, false, FlagForm)                                             \
    X(bool, consoleOverlayEnabled, ConsoleOverlayEnabled, false, FlagForm)                                             \
    X(bool, showHiddenAudioDevices, ShowHiddenAudioDevices, false, FlagForm)                                           \
    X(bool, showAllVideoFrameRates, ShowAllVideoFrameRates, false, FlagForm)                                           \
    X(bool, alwaysUseBestVideoMode, AlwaysUseBestVideoMode, false, FlagForm)                                           \
    X(QList<vidmira::PreferredVideoMode>, preferredVideoModes, PreferredVideoModes, {}, VideoModeListForm)             \
    X(std::optional<QString>, selectedAudioDeviceUID, SelectedAudioDeviceUID, std::nullopt, OptionalTextForm)          \
    X(bool, audioEnabled, AudioEnabled, false, FlagForm)                                                               \
    X(bool, automationReadAccessEnabled, AutomationReadAccessEnabled, true, FlagForm)                                  \
    X(bool, automationControlEnabled, AutomationControlEnabled, false, FlagForm)                                       \
    X(bool, automationShowsActivity, AutomationShowsActivity, true, FlagForm)                                          \
    X(vidmira::FriendlyNames, mirakeyFriendlyNames, MirakeyFriendlyNames, {}, FriendlyNamesForm)                       \
    X(bool, effectsEnabled, EffectsEnabled, false, FlagForm)                                                           \
    X(QString, selectedEffectID, SelectedEffectID, QStringLiteral("none"), TextForm)                                   \
    X(std::optional<QString>, selectedPresetName, SelectedPresetName, std::nullopt, OptionalTextForm)                  \
    X(vidmira::EffectValues, effectValues, EffectValues, {}, EffectValuesForm)
