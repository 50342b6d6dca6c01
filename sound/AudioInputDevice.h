#pragma once

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vidmira {

// One sound input as the sound server reports it.
struct AudioInputDevice {
    std::uint32_t id = 0;       // the server's index; identifies the entry in lists
    QString name;               // "Unknown" when the server gives none
    std::optional<QString> uid; // the persistent name; absent when the server gives none
    bool ismic = false;         // likely a microphone: one channel, or "mic" in the name

    friend bool operator==(const AudioInputDevice&, const AudioInputDevice&) = default;
};

using AudioInputDeviceList = std::vector<AudioInputDevice>;
using OptionalAudioInputDevice = std::optional<AudioInputDevice>;

} // namespace vidmira

Q_DECLARE_METATYPE(vidmira::AudioInputDevice)
Q_DECLARE_METATYPE(vidmira::AudioInputDeviceList)
Q_DECLARE_METATYPE(vidmira::OptionalAudioInputDevice)
