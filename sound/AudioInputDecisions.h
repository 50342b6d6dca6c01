#pragma once

#include "sound/AudioInputDevice.h"
#include "platform/audio/AudioSystem.h"
#include "platform/video/CaptureSystem.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace vidmira::controller {

// The inputs among the server's devices, in its order, and the lines that tell of them.
struct AudioInputClassification {
    AudioInputDeviceList inputs;
    QStringList logLines;
};
AudioInputClassification classifyAudioInputs(const std::vector<platform::AudioDeviceRecord>& devices);

// What a new list means for the selection.
namespace publication {
struct Keep {};                      // the selected id is still listed, or nothing to do
struct Replace { AudioInputDevice entry; }; // same uid under a new id
struct Disconnect {};
struct Restore { AudioInputDevice entry; }; // nothing selected; the saved uid is listed
} // namespace publication
using PublicationDecision =
    std::variant<publication::Keep, publication::Replace, publication::Disconnect, publication::Restore>;

PublicationDecision decidePublication(const OptionalAudioInputDevice& selected, const AudioInputDeviceList& inputs,
                                      const std::optional<QString>& savedUID);

// What bringing the pass-through in line asks for.
enum class PassThroughAction {
    stop,              // audio off, or nothing selected
    requestPermission, // not asked yet: ask, change nothing now
    deniedStop,        // "denied" logged, stop
    keep,              // already up on the selection
    restart,           // stop, then start on the selection
    unknownState,      // an answer outside the known ones: switch audio off
};
PassThroughAction decidePassThrough(bool isAudioEnabled, const std::optional<platform::CaptureAuthorization>& permission,
                                    const OptionalAudioInputDevice& selected,
                                    const std::optional<std::uint32_t>& activeID);

// The first record whose persistent name is the input's uid, or, failing that for a
// record, whose name equals the input's name ignoring case; monitors are never chosen.
std::optional<platform::AudioDeviceRecord> matchCaptureDevice(const std::vector<platform::AudioDeviceRecord>& devices,
                                                              const AudioInputDevice& input);

// Whether the menus offer the entry.
bool isOfferedInLists(const AudioInputDevice& entry, bool showHiddenAudioDevices, const OptionalAudioInputDevice& selected);

} // namespace vidmira::controller
