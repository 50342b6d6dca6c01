// The sound inputs, the selection and its pass-through.
#include "sound/AudioInputs.h"


#include "foundation/AppPreferences.h"
#include "foundation/Console.h"
#include "foundation/Metrics.h"
#include "sound/AudioInputDecisions.h"
#include "platform/dispatch/MainThread.h"

#include <QPointer>

namespace vidmira::controller {

namespace {

const QString enabledCategory = QStringLiteral("🔈");
const QString deviceCategory = QStringLiteral("🔊");

void setRow(const QString& category, const QString& name, const QString& value)
{
    Metrics::set(category, name, value, false);
}

} // namespace

// The switches are read from preferences_, which is declared before them and so is initialised
// first. The sink is shared because the pass-through's tap keeps its own reference to it.
AudioInputs::AudioInputs(AppPreferences& preferences, CaptureSessionAccess& session, Signals published)
    : preferences_(preferences)
    , session_(session)
    , signals_(std::move(published))
    , isAudioEnabled_(preferences_.audioEnabled())
    , showHidden_(preferences_.showHiddenAudioDevices())
    , recordingSink_(std::make_shared<threading::Guarded<std::weak_ptr<platform::MovieFileOutput>>>())
{
}

// Ends the server's news. Work already queued on the main thread is dropped by its check on
// lifetime_.
AudioInputs::~AudioInputs()
{
    if (observer_ && system_)
        system_->removeDeviceListObserver(*observer_);
}

void AudioInputs::initialize(const std::optional<platform::CaptureAuthorization>& permission)
{
    // Stored even without a sound server, since later pass-through decisions read it.
    permission_ = permission;
    if (!system_)
        return;
    if (permission_ == platform::CaptureAuthorization::restricted || permission_ == platform::CaptureAuthorization::denied) {
        devices_.clear();
        signals_.audioInputDevicesChanged();
    }
    refreshAudioInputDevices();
    addAudioDeviceChangeObserver();
}

void AudioInputs::setDeviceRow()
{
    setRow(deviceCategory, QStringLiteral("Audio Device"), selected_ ? selected_->name : QStringLiteral("None"));
}

// Dereferences system_, so callers check it first.
platform::AudioDeviceList AudioInputs::listDevices()
{
    auto list = system_->devices();
    if (list.failure == platform::AudioListFailure::noAnswer)
        Console::log(QStringLiteral("❌ ") + QString::fromUtf8(platform::soundServerSilentText));
    return list;
}

// Enumerates now but publishes in a later main-thread step. A failed read returns before
// publishing, so the old list and selection stay; handing on an empty list instead would count as
// the selected device being unplugged and switch audio off.
void AudioInputs::refreshAudioInputDevices()
{
    if (!system_)
        return;
    const auto list = listDevices();
    if (list.failure == platform::AudioListFailure::sizeUnreadable
        || list.failure == platform::AudioListFailure::noAnswer) {
        Console::log(QStringLiteral("❌ Failed to get audio device data size"));
        return;
    }
    if (list.failure == platform::AudioListFailure::listUnreadable) {
        Console::log(QStringLiteral("❌ Failed to get audio devices"));
        return;
    }
    auto classified = classifyAudioInputs(list.devices);
    for (const auto& line : classified.logLines)
        Console::log(line);
    setDeviceRow();
    // Guards the posted work: the pointer turns null when lifetime_ is destroyed, and this is then
    // not touched.
    QPointer<QObject> weak(&lifetime_);
    platform::postToMain([weak, this, inputs = std::move(classified.inputs)]() mutable {
        if (weak)
            publish(std::move(inputs));
    });
}

// Takes over a new list, then adjusts the selection to it. The list is stored and announced first,
// so listeners reacting to a changed selection already find the matching list. The decision holds
// copies of its entry, so changing selected_ does not disturb it.
void AudioInputs::publish(AudioInputDeviceList inputs)
{
    devices_ = std::move(inputs);
    signals_.audioInputDevicesChanged();
    const auto decision = decidePublication(selected_, devices_, preferences_.selectedAudioDeviceUID());
    if (const auto* replace = std::get_if<publication::Replace>(&decision)) {
        Console::log(QStringLiteral("🔄 Replaced stale PulseAudio device object for ") + replace->entry.name + u'.');
        setSelectedAudioInput(replace->entry);
    } else if (std::holds_alternative<publication::Disconnect>(decision)) {
        disconnect();
    } else if (const auto* restore = std::get_if<publication::Restore>(&decision)) {
        setSelectedAudioInput(restore->entry);
        Console::log(QStringLiteral("Restored audio input: ") + restore->entry.name + u'.');
    }
    // A list after the server came back: the pass-through its going took down is wanted
    // still, so it starts again.
    if (restartWhenServerReturns_ && !activeID_ && selected_ && isAudioEnabled_)
        updateAudioPassthroughState();
}

// Needs a selection, which decidePublication guarantees by giving Disconnect only when one exists.
// The name is logged before the selection is cleared. The saved uid is cleared with it and the
// switch is stored as off, so audio does not resume by itself.
void AudioInputs::disconnect()
{
    Console::log(QStringLiteral("🔌 Selected audio input disconnected: ") + selected_->name);
    setSelectedAudioInput(std::nullopt);
    setAudioEnabledAndSave(false);
    updateAudioPassthroughState();
}

void AudioInputs::addAudioDeviceChangeObserver()
{
    // One observer is enough: a repeated call keeps the one registered, whose id the destructor
    // needs for removal.
    if (!system_ || observer_)
        return;
    QPointer<QObject> weak(&lifetime_);
    // News arrive on the server's thread; each queues one enumeration after the work
    // already queued on the main thread.
    observer_ = system_->addDeviceListObserver([weak, this] {
        platform::postToMain([weak, this] {
            if (weak)
                refreshAudioInputDevices();
        });
    });
}

// Every change of selection comes through here, so the announcement, the saved uid and the
// pass-through stay together. The selection is set before the reconciliation, which reads it. An
// input without a uid saves an absent one and cannot be found again by uid later.
void AudioInputs::setSelectedAudioInput(const OptionalAudioInputDevice& input)
{
    threading::expectMainThread("selectedAudioInput");
    selected_ = input;
    signals_.selectedAudioInputChanged();
    const std::optional<QString> uid = input ? input->uid : std::nullopt;
    preferences_.setSelectedAudioDeviceUID(uid);
    updateAudioPassthroughState();
}

void AudioInputs::setShowHiddenAudioDevices(bool value)
{
    threading::expectMainThread("showHiddenAudioDevices");
    showHidden_ = value;
    signals_.showHiddenAudioDevicesChanged();
    preferences_.setShowHiddenAudioDevices(value);
}

void AudioInputs::setIsAudioEnabled(bool value)
{
    threading::expectMainThread("isAudioEnabled");
    setAudioEnabledAndSave(value);
    // Without a sound server there is nothing to bring in line.
    if (system_)
        updateAudioPassthroughState();
}

void AudioInputs::setAudioEnabledAndSave(bool value)
{
    // Stores and saves the switch without the reconciliation its setter runs: the callers
    // reconcile themselves, once.
    isAudioEnabled_ = value;
    signals_.isAudioEnabledChanged();
    preferences_.setAudioEnabled(value);
}

// Muting flips the stored switch itself rather than a separate mute state, so it persists like the
// switch.
void AudioInputs::toggleAudioMute()
{
    setAudioEnabledAndSave(!isAudioEnabled_);
    updateAudioPassthroughState();
}

// Brings the pass-through in line with the switch, permission and selection. It can be called
// after any change, since a pass-through already running on the selected id is left alone.
void AudioInputs::updateAudioPassthroughState()
{
    threading::expectMainThread("updateAudioPassthroughState");
    setRow(enabledCategory, QStringLiteral("Audio Enabled"), isAudioEnabled_ ? QStringLiteral("Yes") : QStringLiteral("No"));
    setDeviceRow();
    switch (decidePassThrough(isAudioEnabled_, permission_, selected_, activeID_)) {
    case PassThroughAction::stop:
        // With audio on, stop is decided only when permission is granted but nothing is selected,
        // so the message holds.
        if (isAudioEnabled_)
            Console::log(QStringLiteral("🔈 Audio permissions granted."));
        stopAudioPassthrough();
        return;
    // Nothing changes until the answer arrives; answerPermission then stores it and runs the
    // reconciliation again. The answer is posted to the main thread, where the members may be
    // touched.
    case PassThroughAction::requestPermission: {
        if (!system_)
            return;
        QPointer<QObject> weak(&lifetime_);
        system_->requestMicrophoneAccess([weak, this](bool granted) {
            platform::postToMain([weak, this, granted] {
                if (weak)
                    answerPermission(granted);
            });
        });
        return;
    }
    case PassThroughAction::deniedStop:
        Console::log(QStringLiteral("🔈 Audio permissions denied."));
        stopAudioPassthrough();
        return;
    case PassThroughAction::keep:
        Console::log(QStringLiteral("🔈 Audio permissions granted."));
        return;
    case PassThroughAction::restart:
        Console::log(QStringLiteral("🔈 Audio permissions granted."));
        stopAudioPassthrough();
        startAudioPassthrough();
        return;
    case PassThroughAction::unknownState:
        Console::log(QStringLiteral("🔈 Audio permissions unavailable due to an unknown authorization state."));
        // The switch must go off before the call below: the second pass then decides stop, which
        // ends the recursion.
        setAudioEnabledAndSave(false);
        updateAudioPassthroughState();
        return;
    }
}

void AudioInputs::answerPermission(bool granted)
{
    if (granted) {
        Console::log(QStringLiteral("🔈 Audio permissions granted."));
        permission_ = platform::CaptureAuthorization::authorized;
    } else {
        Console::log(QStringLiteral("🔈 Audio permissions denied."));
        permission_ = platform::CaptureAuthorization::denied;
        // With the switch off, the reconciliation below decides stop rather than deniedStop, so
        // the denial is not logged twice.
        setAudioEnabledAndSave(false);
    }
    updateAudioPassthroughState();
}

// May be called with nothing running: the row is still set and the session configured, but no stop
// is logged. The switch and the selection are left as they are, so a later reconciliation can
// start again.
void AudioInputs::stopAudioPassthrough(bool quietly)
{
    if (activeID_ && !quietly)
        Console::log(QStringLiteral("🔇 Audio passthrough stopped."));
    activeID_.reset();
    setRow(deviceCategory, QStringLiteral("Audio Playback"), QStringLiteral("Disabled"));
    // Emptying preview_ first makes passThroughFailed ignore late failures of this stream, while
    // the local reference keeps the output alive until the session has removed it.
    auto preview = std::exchange(preview_, nullptr);
    session_.configureCaptureSession([&](platform::CaptureSession& session) {
        if (preview)
            session.removeOutput(preview);
    });
    // The streams end here, on the main thread, after the session let go of them.
    preview.reset();
}

// Opens the streams for the selected input and puts their output into the session. activeID_ is
// set only once the session has accepted the output, so an early return or a rejection never looks
// like a running pass-through. The checks repeat part of decidePassThrough because this method can
// also be called directly.
void AudioInputs::startAudioPassthrough()
{
    if (permission_ == platform::CaptureAuthorization::restricted || permission_ == platform::CaptureAuthorization::denied) {
        Console::log(QStringLiteral("🔇 Cannot perform audio operation: no microphone permission."));
        return;
    }
    if (!selected_) {
        Console::log(QStringLiteral("🔇 No audio device selected."));
        return;
    }
    const AudioInputDevice input = *selected_;
    if (input.name.contains(QStringLiteral("CADefaultDeviceAggregate"))) {
        Console::log(QStringLiteral("🛑 Skipping aggregate audio device notification: %1 [%2]").arg(input.name).arg(input.id));
        return;
    }
    Console::log(QStringLiteral("🎤 Starting audio preview passthrough from: ") + input.name);
    // Asks the server afresh, because matching needs its device records and devices_ holds only
    // the classified inputs. Without a server the list is empty and the match below fails.
    const auto list = system_ ? listDevices() : platform::AudioDeviceList{};
    const auto device = matchCaptureDevice(list.devices, input);
    // A record matched by name alone may lack a uid, and the stream is opened by uid.
    if (!device || !device->uid) {
        Console::log(QStringLiteral("❌ PulseAudio source not found for selected audio input: ") + input.name);
        return;
    }
    platform::AudioPassThroughPtr passThrough;
    QPointer<QObject> weak(&lifetime_);
    // The failure callback must say which pass-through failed, but that object exists only once
    // startPassThrough returns. This slot is filled afterwards and read when the posted handler
    // runs. It is weak so that the callback does not keep its own pass-through alive.
    auto failed = std::make_shared<std::weak_ptr<platform::AudioPassThrough>>();
    try {
        passThrough = system_->startPassThrough(*device->uid, [weak, this, failed](const std::string& reason) {
            platform::postToMain([weak, this, failed, reason] {
                if (weak)
                    passThroughFailed(failed->lock(), QString::fromStdString(reason));
            });
        });
    } catch (const std::exception& error) {
        Console::log(QStringLiteral("❌ Failed to configure audio passthrough: ") + QString::fromUtf8(error.what()));
        return;
    }
    *failed = passThrough;
    // Runs on the server's thread, so it captures the shared sink and not this. Locking keeps the
    // movie output alive during the append; with no movie attached the samples are skipped.
    passThrough->setTap([sink = recordingSink_](const float* samples, std::size_t frames) {
        if (auto output = sink->read().lock())
            output->appendAudio(samples, frames);
    });
    auto preview = std::make_shared<platform::AudioPreviewOutput>(passThrough);
    bool added = false;
    // The old output leaves and the new one enters within one configuration. The lambda uses
    // locals by reference, so it must have run before this call returns.
    session_.configureCaptureSession([&](platform::CaptureSession& session) {
        if (preview_)
            session.removeOutput(preview_);
        if (session.canAddOutput(preview)) {
            session.addOutput(preview);
            added = true;
        }
    });
    if (added) {
        preview_ = std::move(preview);
        // Later decisions compare this id with the selection: started on id 7, they give keep
        // until another id is selected.
        activeID_ = input.id;
        restartWhenServerReturns_ = false;
        setRow(deviceCategory, QStringLiteral("Audio Playback"), QStringLiteral("Ready"));
        Console::log(QStringLiteral("✅ Audio passthrough is ready without changing the system input device."));
    } else {
        // An earlier output has already been removed from the session above, so its reference and
        // id must go too.
        preview_.reset();
        activeID_.reset();
        setRow(deviceCategory, QStringLiteral("Audio Playback"), QStringLiteral("Rejected"));
        Console::log(QStringLiteral("❌ Capture session rejected audio passthrough for ") + input.name + u'.');
    }
}

void AudioInputs::passThroughFailed(const platform::AudioPassThroughPtr& failed, const QString& reason)
{
    // The failure was posted, so its stream may be gone or replaced by now. Comparing identities
    // keeps an old stream's failure from stopping the current one.
    if (!failed || !preview_ || preview_->passThrough() != failed)
        return; // a pass-through already replaced or stopped
    Console::log(QStringLiteral("❌ Audio passthrough failed: ") + reason);
    stopAudioPassthrough();
    // The switch and selection survive the stop, so publish can start again once a list arrives.
    // The flag stays set until a start succeeds, so a failed attempt is repeated with the next
    // list.
    restartWhenServerReturns_ = true;
}

std::optional<platform::MovieAudioFormat> AudioInputs::attachRecording(const platform::MovieFileOutputPtr& output)
{
    // Set even when no pass-through runs: the sink is shared by each tap, so one started later
    // delivers to this output too. Only a weak reference is stored, leaving the movie's lifetime
    // to its owner.
    recordingSink_->write(output);
    if (!preview_)
        return std::nullopt;
    const auto format = preview_->passThrough()->format();
    return platform::MovieAudioFormat{format.sampleRate, format.channels};
}

} // namespace vidmira::controller
