#include "platform/audio/pulse/PulseAudioSystem.h"

#include "platform/audio/AudioJitterBuffer.h"
#include "platform/audio/SystemAudioSystem.h"
#include "platform/dispatch/Mutex.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace vidmira::platform::pulse {

namespace {

constexpr AudioStreamFormat streamFormat{48000, 2};
// Sound kept between the two streams at most: beyond it the oldest goes, so neither the
// delay nor the memory can grow however the two clocks drift.
constexpr std::size_t maximumBufferedFrames = streamFormat.sampleRate * 150 / 1000;
constexpr std::uint32_t fragmentBytes = streamFormat.sampleRate / 100 * streamFormat.channels * sizeof(float); // 10 ms
// After the server went away, the first try to reach it again comes soon; each failed try
// doubles the pause, up to the longest, so a machine without a server is asked rarely.
constexpr pa_usec_t firstRetryPause = 500 * PA_USEC_PER_MSEC;
constexpr pa_usec_t longestRetryPause = 5 * PA_USEC_PER_SEC;

pa_sample_spec sampleSpec()
{
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32LE;
    spec.rate = streamFormat.sampleRate;
    spec.channels = streamFormat.channels;
    return spec;
}

// Holds the loop's lock for a scope; callbacks run with it held already.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

} // namespace

struct PulseAudioSystem::Connection {
    std::string server;
    pa_usec_t answerLimit;
    pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
    pa_mainloop_api* api = loop ? pa_threaded_mainloop_get_api(loop) : nullptr;

    // Guarded by the loop's lock.
    pa_context* context = nullptr;
    bool contextWasReady = false; // the current context reached the ready state
    bool tryingInBackground = false; // the current context is one of the loop's own tries
    pa_time_event* retry = nullptr;  // the next try, or the end of the one under way
    pa_usec_t pause = firstRetryPause;
    bool closing = false;

    threading::Mutex observerMutex{"PulseAudioSystem.observerMutex"}; // taken inside the loop's lock, never around it
    std::map<ObserverId, std::function<void()>> observers;
    ObserverId nextObserver = 1;

    Connection(std::string address, pa_usec_t limit) : server(std::move(address)), answerLimit(limit)
    {
        if (!loop)
            return;
        pa_threaded_mainloop_set_name(loop, "vidmira-sound");
        pa_threaded_mainloop_start(loop);
    }

    ~Connection()
    {
        if (!loop)
            return;
        {
            LoopLock lock(loop);
            closing = true;
            cancelRetry();
            dropContext();
        }
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }

    void dropContext()
    {
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
        contextWasReady = false;
        tryingInBackground = false;
    }

    bool hasObservers()
    {
        std::lock_guard lock(observerMutex);
        return !observers.empty();
    }

    void notifyObservers()
    {
        std::vector<std::function<void()>> handlers;
        {
            std::lock_guard lock(observerMutex);
            for (const auto& [id, handler] : observers)
                handlers.push_back(handler);
        }
        for (const auto& handler : handlers)
            handler();
    }

    // --- Connecting again on the loop's own, with a pause between tries ----------------

    void cancelRetry()
    {
        if (retry)
            api->time_free(retry);
        retry = nullptr;
    }

    // The pause before the next try; each failed try doubles the next one, up to a limit.
    pa_usec_t takePause()
    {
        const pa_usec_t now = pause;
        pause = std::min(pause * 2, longestRetryPause);
        return now;
    }

    void scheduleRetry(pa_usec_t after)
    {
        cancelRetry();
        if (closing || !hasObservers())
            return;
        timeval due{};
        pa_gettimeofday(&due);
        pa_timeval_add(&due, after);
        retry = api->time_new(api, &due, &Connection::retryDue, this);
    }

    static void retryDue(pa_mainloop_api*, pa_time_event*, const timeval*, void* self)
    {
        auto* me = static_cast<Connection*>(self);
        me->cancelRetry();
        if (me->context) {
            const auto state = pa_context_get_state(me->context);
            if (state == PA_CONTEXT_READY)
                return;
            me->dropContext();
            if (PA_CONTEXT_IS_GOOD(state)) { // still connecting: no answer in time
                me->scheduleRetry(me->takePause());
                return;
            }
        }
        me->connectInBackground();
    }

    void connectInBackground()
    {
        if (closing || !hasObservers())
            return;
        if (!createContext()) {
            scheduleRetry(takePause());
            return;
        }
        tryingInBackground = true;
        scheduleRetry(answerLimit); // the try's own deadline
    }

    // With the loop's lock held: a new context, connecting.
    bool createContext()
    {
        context = pa_context_new(api, "Vidmira");
        if (!context)
            return false;
        contextWasReady = false;
        tryingInBackground = false;
        pa_context_set_state_callback(context, &Connection::contextState, this);
        // No autospawn: a server we started would outlive a crash of ours.
        if (pa_context_connect(context, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            dropContext();
            return false;
        }
        return true;
    }

    static void contextState(pa_context* context, void* self)
    {
        auto* me = static_cast<Connection*>(self);
        const auto state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) {
            me->contextWasReady = true;
            me->pause = firstRetryPause;
            pa_context_set_subscribe_callback(context, &Connection::subscription, me);
            if (auto* operation = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr))
                pa_operation_unref(operation);
            if (me->tryingInBackground) {
                // The server is back: its inputs are news.
                me->tryingInBackground = false;
                me->cancelRetry();
                me->notifyObservers();
            }
        } else if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
            if (me->contextWasReady) {
                me->contextWasReady = false;
                me->notifyObservers(); // the inputs went with the server
            }
            me->scheduleRetry(me->takePause());
        }
        pa_threaded_mainloop_signal(me->loop, 0);
    }

    static void subscription(pa_context*, pa_subscription_event_type_t type, std::uint32_t, void* self)
    {
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SOURCE)
            static_cast<Connection*>(self)->notifyObservers();
    }

    // --- Waits of callers, each bounded ------------------------------------------------

    pa_usec_t deadline() const { return pa_rtclock_now() + answerLimit; }

    static void alarmRang(pa_mainloop_api*, pa_time_event*, const timeval*, void* loop)
    {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }

    // With the loop's lock held: waits for the loop's news until done() holds (true) or
    // the deadline has passed (false). on is a context the caller holds a reference to.
    template <typename Done>
    bool waitUntil(pa_context* on, pa_usec_t until, Done done)
    {
        if (done())
            return true;
        pa_time_event* alarm = pa_context_rttime_new(on, until, &Connection::alarmRang, loop);
        bool result = false;
        for (;;) {
            if (done()) {
                result = true;
                break;
            }
            if (!alarm || pa_rtclock_now() >= until)
                break;
            pa_threaded_mainloop_wait(loop);
        }
        if (alarm)
            api->time_free(alarm);
        return result;
    }

    // The server stopped answering: what was asked of it is given up, and the loop tries
    // again on its own.
    void giveUpOnServer()
    {
        dropContext();
        scheduleRetry(takePause());
    }

    enum class Readiness { ready, unreachable, noAnswer };

    // With the loop's lock held: a ready context, connected now when needed, by the
    // deadline.
    Readiness ensureReady(pa_usec_t until)
    {
        if (!loop)
            return Readiness::unreachable;
        if (context && pa_context_get_state(context) == PA_CONTEXT_READY)
            return Readiness::ready;
        // The caller's own deadline governs from here: a try of the loop's that is under
        // way goes on as the caller's, and no scheduled try replaces the context meanwhile.
        cancelRetry();
        if (context && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            dropContext();
        if (!context && !createContext()) {
            if (!retry)
                scheduleRetry(takePause());
            return Readiness::unreachable;
        }
        pa_context* mine = pa_context_ref(context);
        const bool settled = waitUntil(mine, until, [mine] {
            const auto state = pa_context_get_state(mine);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
        const bool ready = pa_context_get_state(mine) == PA_CONTEXT_READY;
        const bool stillOurs = context == mine;
        pa_context_unref(mine);
        if (!settled) {
            if (stillOurs)
                giveUpOnServer();
            return Readiness::noAnswer;
        }
        if (!ready || !stillOurs) {
            if (stillOurs)
                dropContext();
            if (!retry)
                scheduleRetry(takePause());
            return Readiness::unreachable;
        }
        return Readiness::ready;
    }

    // With the loop's lock held: waits for the operation by the deadline; false (and the
    // operation cancelled) when the server did not answer in time.
    bool wait(pa_operation* operation, pa_usec_t until)
    {
        if (!operation)
            return true;
        pa_context* mine = pa_context_ref(context);
        const bool done = waitUntil(mine, until,
                                    [operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        pa_context_unref(mine);
        if (!done)
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
        return done;
    }
};

namespace {

struct Listing {
    pa_threaded_mainloop* loop;
    std::vector<AudioDeviceRecord> devices;
    bool failed = false;
};

void sourceInfo(pa_context*, const pa_source_info* info, int eol, void* data)
{
    auto* listing = static_cast<Listing*>(data);
    if (eol < 0)
        listing->failed = true;
    if (eol != 0 || !info) {
        pa_threaded_mainloop_signal(listing->loop, 0);
        return;
    }
    AudioDeviceRecord record;
    record.id = info->index;
    if (info->description)
        record.name = info->description;
    if (info->name)
        record.uid = info->name;
    if (const char* model = info->proplist ? pa_proplist_gets(info->proplist, PA_PROP_DEVICE_PRODUCT_ID) : nullptr)
        record.modelUID = model;
    record.hasInputStreams = true;
    if (pa_channel_map_valid(&info->channel_map))
        record.inputChannels = info->channel_map.channels;
    record.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
    listing->devices.push_back(std::move(record));
}

class PulsePassThrough final : public AudioPassThrough {
public:
    PulsePassThrough(std::shared_ptr<PulseAudioSystem::Connection> connection, FailureHandler onFailure)
        : connection_(std::move(connection)), onFailure_(std::move(onFailure))
    {
    }

    ~PulsePassThrough() override
    {
        LoopLock lock(connection_->loop);
        for (pa_stream** stream : {&record_, &playback_}) {
            if (!*stream)
                continue;
            pa_stream_set_state_callback(*stream, nullptr, nullptr);
            pa_stream_set_read_callback(*stream, nullptr, nullptr);
            pa_stream_set_write_callback(*stream, nullptr, nullptr);
            pa_stream_disconnect(*stream);
            pa_stream_unref(*stream);
            *stream = nullptr;
        }
    }

    AudioStreamFormat format() const override { return streamFormat; }

    void setTap(Tap tap) override
    {
        std::lock_guard lock(tapMutex_);
        tap_ = std::move(tap);
    }

    // With the loop's lock held; throws AudioError, also when the server does not
    // answer by the deadline.
    void open(const std::string& uid, pa_usec_t until)
    {
        pa_context* context = connection_->context;
        const pa_sample_spec spec = sampleSpec();
        record_ = pa_stream_new(context, "Capture sound", &spec, nullptr);
        playback_ = pa_stream_new(context, "Capture sound playback", &spec, nullptr);
        if (!record_ || !playback_)
            throw AudioError(pa_strerror(pa_context_errno(context)));
        for (pa_stream* stream : {record_, playback_})
            pa_stream_set_state_callback(stream, &PulsePassThrough::streamState, this);
        pa_stream_set_read_callback(record_, &PulsePassThrough::readable, this);
        pa_stream_set_write_callback(playback_, &PulsePassThrough::writable, this);

        pa_buffer_attr recordAttributes{};
        recordAttributes.maxlength = std::uint32_t(-1);
        recordAttributes.fragsize = fragmentBytes;
        if (pa_stream_connect_record(record_, uid.c_str(), &recordAttributes, PA_STREAM_ADJUST_LATENCY) < 0)
            throw AudioError(pa_strerror(pa_context_errno(context)));

        pa_buffer_attr playbackAttributes{};
        playbackAttributes.maxlength = std::uint32_t(-1);
        playbackAttributes.tlength = fragmentBytes * 4;
        playbackAttributes.prebuf = 0; // play at once; what is missing is silence
        playbackAttributes.minreq = fragmentBytes;
        pa_cvolume volume;
        pa_cvolume_set(&volume, spec.channels, PA_VOLUME_NORM);
        // No device: the server's default output, wherever the user moves it.
        if (pa_stream_connect_playback(playback_, nullptr, &playbackAttributes, PA_STREAM_ADJUST_LATENCY, &volume,
                                       nullptr)
            < 0)
            throw AudioError(pa_strerror(pa_context_errno(context)));

        for (pa_stream* stream : {record_, playback_}) {
            const bool settled = connection_->waitUntil(context, until, [stream] {
                const auto state = pa_stream_get_state(stream);
                return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
            });
            if (!settled) {
                connection_->giveUpOnServer();
                throw AudioError(soundServerSilentText);
            }
            if (pa_stream_get_state(stream) != PA_STREAM_READY)
                throw AudioError(pa_strerror(pa_context_errno(context)));
        }
        opened_ = true;
    }

private:
    static void streamState(pa_stream* stream, void* self)
    {
        auto* me = static_cast<PulsePassThrough*>(self);
        const auto state = pa_stream_get_state(stream);
        if (me->opened_ && !me->failed_ && (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)) {
            me->failed_ = true;
            if (me->onFailure_)
                me->onFailure_(pa_strerror(pa_context_errno(pa_stream_get_context(stream))));
        }
        pa_threaded_mainloop_signal(me->connection_->loop, 0);
    }

    static void readable(pa_stream* stream, std::size_t, void* self)
    {
        auto* me = static_cast<PulsePassThrough*>(self);
        const void* data = nullptr;
        std::size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0) {
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                return;
            if (data) { // a hole has no data and is skipped
                const auto* samples = static_cast<const float*>(data);
                const std::size_t frames = bytes / (sizeof(float) * streamFormat.channels);
                me->buffer_.push(samples, frames);
                std::lock_guard lock(me->tapMutex_);
                if (me->tap_)
                    me->tap_(samples, frames);
            }
            pa_stream_drop(stream);
        }
    }

    static void writable(pa_stream* stream, std::size_t bytes, void* self)
    {
        auto* me = static_cast<PulsePassThrough*>(self);
        void* data = nullptr;
        if (pa_stream_begin_write(stream, &data, &bytes) < 0 || !data)
            return;
        const std::size_t frames = bytes / (sizeof(float) * streamFormat.channels);
        me->buffer_.pull(static_cast<float*>(data), frames);
        pa_stream_write(stream, data, frames * sizeof(float) * streamFormat.channels, nullptr, 0, PA_SEEK_RELATIVE);
    }

    std::shared_ptr<PulseAudioSystem::Connection> connection_;
    FailureHandler onFailure_;
    AudioJitterBuffer buffer_{streamFormat.channels, maximumBufferedFrames};
    threading::Mutex tapMutex_{"PulseAudioSystem.tapMutex"};
    Tap tap_;
    pa_stream* record_ = nullptr;
    pa_stream* playback_ = nullptr;
    bool opened_ = false;
    bool failed_ = false;
};

} // namespace

PulseAudioSystem::PulseAudioSystem(std::string server, std::chrono::milliseconds answerLimit)
    : connection_(std::make_shared<Connection>(std::move(server), pa_usec_t(answerLimit.count()) * PA_USEC_PER_MSEC))
{
}

PulseAudioSystem::~PulseAudioSystem() = default;

AudioDeviceList PulseAudioSystem::devices()
{
    AudioDeviceList result;
    if (!connection_->loop) {
        result.failure = AudioListFailure::sizeUnreadable;
        return result;
    }
    LoopLock lock(connection_->loop);
    const pa_usec_t until = connection_->deadline();
    switch (connection_->ensureReady(until)) {
    case Connection::Readiness::ready:
        break;
    case Connection::Readiness::unreachable:
        result.failure = AudioListFailure::sizeUnreadable;
        return result;
    case Connection::Readiness::noAnswer:
        result.failure = AudioListFailure::noAnswer;
        return result;
    }
    Listing listing{connection_->loop, {}, false};
    pa_operation* operation = pa_context_get_source_info_list(connection_->context, &sourceInfo, &listing);
    if (!operation) {
        result.failure = AudioListFailure::listUnreadable;
        return result;
    }
    if (!connection_->wait(operation, until)) {
        connection_->giveUpOnServer();
        result.failure = AudioListFailure::noAnswer;
        return result;
    }
    if (listing.failed)
        result.failure = AudioListFailure::listUnreadable;
    else
        result.devices = std::move(listing.devices);
    return result;
}

AudioSystem::ObserverId PulseAudioSystem::addDeviceListObserver(std::function<void()> handler)
{
    ObserverId id;
    {
        std::lock_guard lock(connection_->observerMutex);
        id = connection_->nextObserver++;
        connection_->observers.emplace(id, std::move(handler));
    }
    if (connection_->loop) {
        // The subscription comes with a connection; without one, the loop makes one on its
        // own, so the caller never waits here.
        LoopLock lock(connection_->loop);
        pa_context* context = connection_->context;
        if ((!context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) && !connection_->retry) {
            connection_->dropContext();
            connection_->connectInBackground();
        }
    }
    return id;
}

void PulseAudioSystem::removeDeviceListObserver(ObserverId id)
{
    std::lock_guard lock(connection_->observerMutex);
    connection_->observers.erase(id);
}

void PulseAudioSystem::requestMicrophoneAccess(std::function<void(bool granted)> answer)
{
    answer(true);
}

AudioPassThroughPtr PulseAudioSystem::startPassThrough(const std::string& uid, AudioPassThrough::FailureHandler onFailure)
{
    if (!connection_->loop)
        throw AudioError("The sound server cannot be reached.");
    auto passThrough = std::make_shared<PulsePassThrough>(connection_, std::move(onFailure));
    {
        LoopLock lock(connection_->loop);
        const pa_usec_t until = connection_->deadline();
        switch (connection_->ensureReady(until)) {
        case Connection::Readiness::ready:
            break;
        case Connection::Readiness::unreachable:
            throw AudioError("The sound server cannot be reached.");
        case Connection::Readiness::noAnswer:
            throw AudioError(soundServerSilentText);
        }
        passThrough->open(uid, until); // on a throw the streams go with the object, outside the lock
    }
    return passThrough;
}

} // namespace vidmira::platform::pulse

namespace vidmira::platform {

AudioSystemPtr makeSystemAudioSystem()
{
    return std::make_shared<pulse::PulseAudioSystem>();
}

} // namespace vidmira::platform
