#pragma once

#include "foundation/SettingsTable.h"

// The keys of the settings store. The settings' keys equal their property names; the
// others belong to the capture engine, the screen watcher and the effect library, which
// keep them in the same store.
namespace vidmira::preferenceKeys {

#define VIDMIRA_SETTING_KEY(Type, name, Name, fallback, form) inline constexpr const char* name = #name;
VIDMIRA_SETTINGS(VIDMIRA_SETTING_KEY)
#undef VIDMIRA_SETTING_KEY

// Capture engine: the last mode put into use. The device id is a string, removed when
// empty; sizes and the pixel format are integers; the frame rate is a double.
inline constexpr const char* selectedVideoDeviceID = "selectedVideoDeviceID";
inline constexpr const char* selectedVideoWidth = "selectedVideoWidth";
inline constexpr const char* selectedVideoHeight = "selectedVideoHeight";
inline constexpr const char* selectedVideoPixelFormat = "selectedVideoPixelFormat";
inline constexpr const char* selectedVideoFrameRate = "selectedVideoFrameRate";

// Screen watcher: two Booleans (absent: false) and three strings (absent: empty).
inline constexpr const char* watcherEnabled = "watcherEnabled";
inline constexpr const char* watcherExposeToMCP = "watcherExposeToMCP";
inline constexpr const char* watcherCondition = "watcherCondition";
inline constexpr const char* watcherShortcutName = "watcherShortcutName";
inline constexpr const char* watcherWebhookURL = "watcherWebhookURL";

// Effect library: a Boolean, true once the example effect files were written.
inline constexpr const char* effectsSeeded = "effectsSeeded.v3";

// Effect selection: the id of the effect being shown, removed when none is and at every
// orderly end. Found at start, it tells of a run that ended while the effect was shown.
inline constexpr const char* effectShown = "effectShown";

} // namespace vidmira::preferenceKeys
