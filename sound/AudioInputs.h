#pragma once

#include "frames/CaptureSessionAccess.h"
#include "sound/AudioInputDevice.h"
#include "platform/audio/AudioPreviewOutput.h"
#include "platform/audio/AudioSystem.h"
#include "platform/dispatch/ThreadingChecks.h"
#include "platform/movie/MovieFileOutput.h"
#include "platform/video/CaptureSystem.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace vidmira {
class AppPreferences;
} // namespace vidmira

namespace vidmira::controller {

// The sound inputs, the selected one and its pass-through to the default output. Main
// thread; the sound server's news and the stream failures hop over to it.
class AudioInputs {
public:
    // What the part announces, each on the main thread.
    struct Signals {
        std::function<void()> audioInputDevicesChanged;
        std::function<void()> selectedAudioInputChanged;
        std::function<void()> showHiddenAudioDevicesChanged;
        std::function<void()> isAudioEnabledChanged;
    };

    // Keeps its switches in preferences and puts the pass-through's output into session.
    AudioInputs(AppPreferences& preferences, CaptureSessionAccess& session, Signals published);
    ~AudioInputs();

    void setAudioSystem(platform::AudioSystemPtr system) { system_ = std::move(system); }
    bool hasAudioSystem() const { return system_ != nullptr; }

    // The user's switch for the pass-through; stored, and the pass-through brought in line
    // (when there is a sound server). Main thread.
    bool isAudioEnabled() const { return isAudioEnabled_; }
    void setIsAudioEnabled(bool value);

    // Device initialisation, after the permission has been read.
    void initialize(const std::optional<platform::CaptureAuthorization>& permission);

    const AudioInputDeviceList& audioInputDevices() const { return devices_; }
    const OptionalAudioInputDevice& selectedAudioInput() const { return selected_; }
    void setSelectedAudioInput(const OptionalAudioInputDevice& input);
    bool showHiddenAudioDevices() const { return showHidden_; }
    void setShowHiddenAudioDevices(bool value);
    const std::optional<platform::CaptureAuthorization>& permission() const { return permission_; }
    const std::optional<std::uint32_t>& activeAudioPassthroughDeviceID() const { return activeID_; }
    const std::shared_ptr<platform::AudioPreviewOutput>& audioPreviewOutput() const { return preview_; }

    void refreshAudioInputDevices();
    void addAudioDeviceChangeObserver();
    void updateAudioPassthroughState();
    void startAudioPassthrough();
    // quietly: without the log line, as termination stops it.
    void stopAudioPassthrough(bool quietly = false);
    void toggleAudioMute();

    // The sound format a movie started now carries, and where its copy of the sound goes;
    // absent while no pass-through runs.
    std::optional<platform::MovieAudioFormat> attachRecording(const platform::MovieFileOutputPtr& output);

private:
    void publish(AudioInputDeviceList inputs);
    // The server's list now; a server that does not answer in time is logged.
    platform::AudioDeviceList listDevices();
    void disconnect();
    void answerPermission(bool granted);
    void passThroughFailed(const platform::AudioPassThroughPtr& failed, const QString& reason);
    void setAudioEnabledAndSave(bool value);
    void setDeviceRow();

    AppPreferences& preferences_;
    CaptureSessionAccess& session_;
    const Signals signals_;
    bool isAudioEnabled_;
    platform::AudioSystemPtr system_;
    AudioInputDeviceList devices_;
    OptionalAudioInputDevice selected_;
    bool showHidden_;
    std::optional<platform::CaptureAuthorization> permission_;
    std::optional<std::uint32_t> activeID_;
    std::shared_ptr<platform::AudioPreviewOutput> preview_;
    std::optional<platform::AudioSystem::ObserverId> observer_;
    // The pass-through was up when its streams failed (the sound server went away): the
    // next list from the server brings it back.
    bool restartWhenServerReturns_ = false;
    // Where the pass-through's copy of the sound goes; read on the server's thread.
    std::shared_ptr<threading::Guarded<std::weak_ptr<platform::MovieFileOutput>>> recordingSink_;
    // Work posted to the main thread reaches the part only while this lives.
    QObject lifetime_;
};

} // namespace vidmira::controller
