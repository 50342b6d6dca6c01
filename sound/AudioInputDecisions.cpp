/*
 * Turns what the sound server reports and what the user chose into decisions, without carrying
 * them out. A device list is classified into inputs and log lines; the inputs, the selection and
 * the saved uid then decide what happens to the selection. The switch, the permission, the
 * selection and the active id decide the step for the pass-through. A selected input is matched
 * back to a server record when capture needs one. The functions keep no state between calls, so
 * the caller logs and acts on the results.
 */
#include "sound/AudioInputDecisions.h"

#include <algorithm>

namespace vidmira::controller {

namespace {

const QString aggregateMarker = QStringLiteral("CADefaultDeviceAggregate");

QString text(const std::optional<std::string>& value)
{
    return value ? QString::fromStdString(*value) : QString();
}

} // namespace

AudioInputClassification classifyAudioInputs(const std::vector<platform::AudioDeviceRecord>& devices)
{
    AudioInputClassification result;
    // Counts the whole list, before monitors, pure outputs and aggregates are skipped, so it can
    // exceed the number of inputs.
    result.logLines << QStringLiteral("🔊 Found %1 PulseAudio device(s)").arg(devices.size());
    for (const auto& device : devices) {
        // A monitor repeats what an output plays: it is not sound coming in.
        if (!device.hasInputStreams || device.isMonitor)
            continue;
        const QString name = device.name ? QString::fromStdString(*device.name) : QStringLiteral("Unknown");
        if (name.contains(aggregateMarker) || text(device.modelUID).contains(aggregateMarker))
            continue;
        // An unreported channel count becomes 0, which is not mono; such a device is marked only
        // by its name.
        const int channels = device.inputChannels.value_or(0);
        const bool mono = channels == 1;
        // A two-channel "USB Microphone" is marked through its name, a one-channel "Line In"
        // through its channel count.
        const bool nameMatch = name.toLower().contains(QStringLiteral("mic"));
        AudioInputDevice entry{device.id, name,
                               device.uid ? std::optional(QString::fromStdString(*device.uid)) : std::nullopt,
                               mono || nameMatch};
        if (entry.ismic)
            result.logLines << QStringLiteral("🎤 Registered audio input device: %1 [%2] - Likely Microphone: (channels: %3%4)")
                                   .arg(name)
                                   .arg(device.id)
                                   .arg(channels)
                                   .arg(nameMatch ? QStringLiteral(", name match") : QString());
        else
            result.logLines << QStringLiteral("🎙️ Registered audio input device: %1 [%2] (channels: %3)")
                                   .arg(name)
                                   .arg(device.id)
                                   .arg(channels);
        result.inputs.push_back(std::move(entry));
    }
    return result;
}

PublicationDecision decidePublication(const OptionalAudioInputDevice& selected, const AudioInputDeviceList& inputs,
                                      const std::optional<QString>& savedUID)
{
    if (selected) {
        if (inputs.empty())
            return publication::Disconnect{};
        // The id is tried before the uid, so a listed selection is kept even if its other fields
        // changed.
        if (std::any_of(inputs.begin(), inputs.end(), [&](const auto& entry) { return entry.id == selected->id; }))
            return publication::Keep{};
        // Without this check an absent uid would equal the absent uid of an unrelated entry. With
        // uid "a" selected under id 5 and now listed under id 8, the result is Replace with entry
        // 8.
        if (selected->uid) {
            const auto same = std::find_if(inputs.begin(), inputs.end(),
                                           [&](const auto& entry) { return entry.uid == selected->uid; });
            if (same != inputs.end())
                return publication::Replace{*same};
        }
        return publication::Disconnect{};
    }
    if (savedUID) {
        const auto saved = std::find_if(inputs.begin(), inputs.end(), [&](const auto& entry) { return entry.uid == savedUID; });
        if (saved != inputs.end())
            return publication::Restore{*saved};
    }
    return publication::Keep{};
}

PassThroughAction decidePassThrough(bool isAudioEnabled, const std::optional<platform::CaptureAuthorization>& permission,
                                    const OptionalAudioInputDevice& selected,
                                    const std::optional<std::uint32_t>& activeID)
{
    using platform::CaptureAuthorization;
    if (!isAudioEnabled)
        return PassThroughAction::stop;
    // An absent permission counts as not asked yet, which also leaves a value for the switch below
    // to read.
    if (!permission || *permission == CaptureAuthorization::notDetermined)
        return PassThroughAction::requestPermission;
    switch (*permission) {
    case CaptureAuthorization::restricted:
    case CaptureAuthorization::denied:
        return PassThroughAction::deniedStop;
    case CaptureAuthorization::authorized:
        if (!selected)
            return PassThroughAction::stop;
        // An empty activeID equals no id, so a stopped pass-through gives restart. Active 7 with 7
        // selected gives keep; with 9 selected, restart.
        return activeID == selected->id ? PassThroughAction::keep : PassThroughAction::restart;
    default:
        return PassThroughAction::unknownState;
    }
}

std::optional<platform::AudioDeviceRecord> matchCaptureDevice(const std::vector<platform::AudioDeviceRecord>& devices,
                                                              const AudioInputDevice& input)
{
    for (const auto& device : devices) {
        if (!device.hasInputStreams || device.isMonitor)
            continue;
        const bool sameUID = input.uid && device.uid && QString::fromStdString(*device.uid) == *input.uid;
        // A record without a name never matches here, not even an input listed as "Unknown"; only
        // its uid can match.
        const bool sameName = device.name
            && QString::fromStdString(*device.name).compare(input.name, Qt::CaseInsensitive) == 0;
        if (sameUID || sameName)
            return device;
    }
    return std::nullopt;
}

bool isOfferedInLists(const AudioInputDevice& entry, bool showHiddenAudioDevices, const OptionalAudioInputDevice& selected)
{
    // Likely microphones are the hidden entries. The selected one stays offered, provided all its
    // fields equal the entry's.
    return showHiddenAudioDevices || !entry.ismic || (selected && *selected == entry);
}

} // namespace vidmira::controller
