#include "pulse_output.h"

#include "error_report.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

namespace {

constexpr char ApplicationName[] = "Ecoutel";

// Short enough for a prompt start, long enough that the server never starves
// the stream while the note is queued whole.
constexpr pa_usec_t TargetLength = 20 * PA_USEC_PER_MSEC;

// A server that accepts the connection but never answers must not freeze the
// window for good.
constexpr pa_usec_t AnswerTimeout = 3 * PA_USEC_PER_SEC;

// A cut note is not stopped dead, which clicks: it plays on at full level a
// little past where the server was estimated to be, then fades out, under
// the note that cut it. The full-level stretch begins a little before the
// estimate and absorbs its error: wherever the server resumes within it, the
// wave goes on unbroken.
constexpr pa_usec_t FadeBackoff = 1 * PA_USEC_PER_MSEC;
constexpr pa_usec_t FadeHold = 5 * PA_USEC_PER_MSEC;
// A server that cannot go back takes a stream's sound a whole cycle of its
// graph at a time (up to 1024 samples, 23 ms, on a desktop's default
// settings), and may have taken the next one before the rewrite reaches it:
// the full-level stretch outlasts a cycle, or the note would stop dead.
constexpr pa_usec_t FadeHoldWithoutRewind = 25 * PA_USEC_PER_MSEC;
constexpr pa_usec_t FadeLength = 5 * PA_USEC_PER_MSEC;
// The cut note's stream goes once its fade has long been heard.
constexpr pa_usec_t FadeDropAfter = 50 * PA_USEC_PER_MSEC;

QString noOutputMessage()
{
    return QStringLiteral("Aucune sortie audio n'est disponible");
}

QString unknownErrorMessage()
{
    return QStringLiteral("Code d'erreur inconnu");
}

// Where libpulse looks for the user's cookie before it writes a new one.
bool userHasACookie()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
    return qEnvironmentVariableIsSet("PULSE_COOKIE") || QFileInfo::exists(config + QStringLiteral("/pulse/cookie"))
        || QFileInfo::exists(QDir::homePath() + QStringLiteral("/.pulse-cookie"));
}

void forget(pa_operation* operation)
{
    if (operation)
        pa_operation_unref(operation);
}

class Locked {
public:
    explicit Locked(pa_threaded_mainloop* loop)
        : m_loop(loop)
    {
        pa_threaded_mainloop_lock(m_loop);
    }
    ~Locked() { pa_threaded_mainloop_unlock(m_loop); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};

}  // namespace

// A cut note's stream, fading out: the fade is written once the server has
// told where the note has got to.
struct Fade {
    pa_stream* stream;
    std::shared_ptr<const Sound> sound;
    std::size_t written;
    bool serverRewinds;
    pa_usec_t dropAt;
    pa_operation* timing = nullptr;
};

// Everything below `loop` is touched only with the loop's lock held: the
// GUI thread takes it, libpulse's callbacks run with it.
struct PulseOutput::Connection {
    // Receives the end-of-sound calls on the GUI thread; calls still queued
    // when the output goes away die with it.
    QObject receiver;
    pa_threaded_mainloop* loop = nullptr;

    pa_context* context = nullptr;
    pa_sample_spec spec{};
    std::shared_ptr<const Sound> sound;

    // Each note plays on a stream of its own, from index 0, so that the
    // sample at any index of a cut note's stream is known. The next note's
    // stream is connected ahead, from the first load on, so that a note
    // starts at once, from idle as when it cuts another; cut notes fade out
    // on theirs until they go.
    pa_stream* stream = nullptr;
    pa_stream* spare = nullptr;
    std::vector<std::unique_ptr<Fade>> fading;
    pa_time_event* fadeTimer = nullptr;

    // A person at practice presses again within seconds of the last note or
    // of a new one being loaded: meanwhile the spare runs, playing nothing,
    // and its note is heard at the server's next cycle (PipeWire starts a
    // corked stream a cycle later). After `keepRunning` of no use, as long
    // as the servers themselves wait before they let an unused device
    // sleep, it is corked: the server neither plays it nor waits on it.
    // In use while the timer runs.
    pa_usec_t keepRunning;
    pa_time_event* idleTimer = nullptr;

    // The play in progress: bumped by every start and stop, so that the end
    // of a cut sound is never reported.
    std::uint64_t playId = 0;
    bool playing = false;
    std::size_t written = 0;
    pa_operation* drain = nullptr;
    std::function<void()> finished;

    bool timedOut = false;

    // PipeWire's PulseAudio server never goes back over what it has read
    // from a stream: a rewrite must start where it reads next.
    bool serverRewinds = true;

    explicit Connection(pa_usec_t keepSpareRunning)
        : keepRunning(keepSpareRunning)
    {
    }

    ~Connection()
    {
        if (!loop)
            return;
        pa_threaded_mainloop_stop(loop);
        dropContext();
        pa_threaded_mainloop_free(loop);
    }

    void ensureLoop()
    {
        if (loop)
            return;
        loop = pa_threaded_mainloop_new();
        if (!loop)
            throw Failure(noOutputMessage());
        // Before the start: on a running loop libpulse renames the calling
        // thread, so the program itself would be listed as "ecoutel-sound".
        pa_threaded_mainloop_set_name(loop, "ecoutel-sound");
        if (pa_threaded_mainloop_start(loop) < 0) {
            // Forget the loop, or the next load would wait on a thread that
            // never runs.
            pa_threaded_mainloop_free(std::exchange(loop, nullptr));
            throw Failure(noOutputMessage());
        }
    }

    // Waits, lock held, for `settled` or the answer timeout.
    template <typename Predicate>
    bool waitUntil(Predicate settled)
    {
        timedOut = false;
        pa_time_event* timer = pa_context_rttime_new(context, pa_rtclock_now() + AnswerTimeout,
                                                     &Connection::onTimeout, this);
        while (!settled() && !timedOut)
            pa_threaded_mainloop_wait(loop);
        if (timer)
            pa_threaded_mainloop_get_api(loop)->time_free(timer);
        return settled();
    }

    void connect()
    {
        if (context && pa_context_get_state(context) == PA_CONTEXT_READY)
            return;
        dropContext();
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), ApplicationName);
        if (!context)
            throw Failure(noOutputMessage());
        // Without one, libpulse would write a cookie into the home folder.
        // The server knows us by our credentials on its local socket, and a
        // new cookie would be one it has never seen anyway: zeros do as well.
        if (!userHasACookie())
            pa_context_load_cookie_from_file(context, "/dev/zero");
        pa_context_set_state_callback(context, &Connection::onContextState, this);
        const bool ready = pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0
            && waitUntil([this] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context))
                                      || pa_context_get_state(context) == PA_CONTEXT_READY; })
            && pa_context_get_state(context) == PA_CONTEXT_READY;
        if (!ready) {
            dropContext();
            throw Failure(noOutputMessage());
        }
        // Known before the first note: a cut that took the server for one
        // that goes back would be rewritten where it has already played.
        serverRewinds = true;
        pa_operation* info = pa_context_get_server_info(context, &Connection::onServerInfo, this);
        if (info)
            waitUntil([info] { return pa_operation_get_state(info) != PA_OPERATION_RUNNING; });
        forget(info);
    }

    // A stream made while the output is idle is created corked: until its
    // note uncorks it, the server neither plays it nor waits on it, so it
    // costs nothing and lets the device sleep. One made in use runs from the
    // start: PipeWire starts a stream a cycle later when it was created
    // corked.
    pa_stream* newStream()
    {
        pa_stream* created = pa_stream_new(context, ApplicationName, &spec, nullptr);
        if (!created)
            return nullptr;
        pa_buffer_attr attributes;
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(TargetLength, &spec));
        attributes.prebuf = static_cast<std::uint32_t>(-1);
        attributes.minreq = static_cast<std::uint32_t>(-1);
        attributes.fragsize = static_cast<std::uint32_t>(-1);
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY
                                                          | (spareRuns() ? PA_STREAM_NOFLAGS : PA_STREAM_START_CORKED));
        if (pa_stream_connect_playback(created, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
            pa_stream_unref(created);
            return nullptr;
        }
        return created;
    }

    // The note takes the stream connected for it, or a fresh one when there
    // is none yet; either way the whole note goes in one write.
    void play(std::function<void()> whenFinished)
    {
        silence();
        finished = std::move(whenFinished);
        if (!sound || !context || pa_context_get_state(context) != PA_CONTEXT_READY)
            return;
        const bool spareFits = spare && pa_stream_get_state(spare) == PA_STREAM_READY
            && pa_sample_spec_equal(pa_stream_get_sample_spec(spare), &spec);
        if (!spareFits)
            release(spare);
        playing = true;
        written = 0;
        stream = spareFits ? std::exchange(spare, nullptr) : newStream();
        if (!stream) {
            playing = false;
            return;
        }
        pa_stream_set_state_callback(stream, &Connection::onStreamState, this);
        pa_stream_set_write_callback(stream, &Connection::onWritable, this);
        if (spareFits)
            startNote();
    }

    // The uncork follows the note on the same connection: the server has the
    // note whole when the stream starts.
    void startNote()
    {
        queue(pa_stream_get_buffer_attr(stream)->maxlength);
        if (pa_stream_is_corked(stream) == 1)
            forget(pa_stream_cork(stream, 0, nullptr, nullptr));
        prepareSpare();
        runSpareWhileInUse();
    }

    // A spare of another format would only be in the way of the next note.
    void prepareSpare()
    {
        if (spare && !pa_sample_spec_equal(pa_stream_get_sample_spec(spare), &spec))
            release(spare);
        if (!spare)
            spare = newStream();
        if (spare)
            pa_stream_set_state_callback(spare, &Connection::onSpareState, this);
    }

    bool spareRuns() const { return playing || idleTimer; }

    // While a note plays, and for a while after it or after a load, the
    // spare runs, waiting for its own: the next note starts at once. Idle,
    // it is corked, and the device may sleep; the next note starts a little
    // later, by an uncork.
    void runSpareWhileInUse()
    {
        if (!spare || pa_stream_get_state(spare) != PA_STREAM_READY)
            return;
        const bool corked = pa_stream_is_corked(spare) == 1;
        if (corked == spareRuns())
            forget(pa_stream_cork(spare, spareRuns() ? 0 : 1, nullptr, nullptr));
    }

    // Called at every load, stop and end of a note.
    void markInUse()
    {
        const pa_usec_t idleAt = pa_rtclock_now() + keepRunning;
        if (idleTimer)
            pa_context_rttime_restart(context, idleTimer, idleAt);
        else
            idleTimer = pa_context_rttime_new(context, idleAt, &Connection::onIdle, this);
        runSpareWhileInUse();
    }

    void stopIdleTimer()
    {
        if (idleTimer)
            pa_threaded_mainloop_get_api(loop)->time_free(std::exchange(idleTimer, nullptr));
    }

    // The sounding note fades out under whatever comes next; its stream
    // goes once the fade is over.
    void silence()
    {
        cancelDrain();
        ++playId;
        finished = {};
        if (!std::exchange(playing, false) || !stream)
            return;
        fadeOut(stream);
    }

    // The cut note plays on until the server has told where it is, a
    // fraction of a millisecond; the note that cut it does not wait.
    void fadeOut(pa_stream*& cut)
    {
        if (pa_stream_get_state(cut) != PA_STREAM_READY || written == 0) {
            release(cut);
            return;
        }
        pa_stream_set_state_callback(cut, nullptr, nullptr);
        pa_stream_set_write_callback(cut, nullptr, nullptr);
        const pa_usec_t dropAt = pa_rtclock_now() + FadeDropAfter;
        auto fade = std::make_unique<Fade>(Fade{std::exchange(cut, nullptr), sound, written, serverRewinds, dropAt});
        fade->timing = pa_stream_update_timing_info(fade->stream, &Connection::onCutTiming, fade.get());
        fading.push_back(std::move(fade));
        if (!fadeTimer)
            fadeTimer = pa_context_rttime_new(context, dropAt, &Connection::onFadeOver, this);
    }

    // Each cut note's stream goes in its turn, however fast the presses
    // come, so that they never pile up on the server.
    void dropFadesDue()
    {
        const pa_usec_t now = pa_rtclock_now();
        while (!fading.empty() && fading.front()->dropAt <= now) {
            drop(*fading.front());
            fading.erase(fading.begin());
        }
        if (fading.empty())
            pa_threaded_mainloop_get_api(loop)->time_free(std::exchange(fadeTimer, nullptr));
        else
            pa_context_rttime_restart(context, fadeTimer, fading.front()->dropAt);
    }

    static void drop(Fade& fade)
    {
        if (fade.timing) {
            pa_operation_cancel(fade.timing);
            pa_operation_unref(std::exchange(fade.timing, nullptr));
        }
        release(fade.stream);
    }

    // Rewrites the cut note from a little before where it is heard: its
    // own samples, then the fade, then silence to the end of what was
    // queued. Written at their own indices, they replace what the server
    // holds, and it goes back to where it is (a rewind) to play them: the
    // wave never breaks, wherever it resumes within the full-level stretch.
    // A server that cannot go back plays them from where it reads next.
    static void writeFade(const Fade& fade)
    {
        const pa_sample_spec& spec = *pa_stream_get_sample_spec(fade.stream);
        const std::size_t frame = pa_frame_size(&spec);
        const std::size_t frames = fade.written / frame;
        std::size_t from = 0;
        pa_usec_t heard = 0;
        const pa_timing_info* timing = pa_stream_get_timing_info(fade.stream);
        if (timing && pa_stream_get_time(fade.stream, &heard) == 0) {
            const pa_usec_t age = pa_timeval_age(&timing->timestamp);
            heard += age;
            if (heard > FadeBackoff)
                from = pa_usec_to_bytes(heard - FadeBackoff, &spec) / frame;
            if (!fade.serverRewinds && timing->read_index > 0)
                from = std::max(from, (static_cast<std::size_t>(timing->read_index) + pa_usec_to_bytes(age, &spec)) / frame);
        }
        if (from >= frames)
            return;
        const std::size_t hold = pa_usec_to_bytes(fade.serverRewinds ? FadeHold : FadeHoldWithoutRewind, &spec) / frame;
        const std::size_t length = pa_usec_to_bytes(FadeLength, &spec) / frame;
        const std::size_t channels = spec.channels;
        const std::vector<std::int16_t>& samples = fade.sound->samples;
        std::vector<std::int16_t> tail((frames - from) * channels, 0);
        for (std::size_t i = 0; i < std::min(hold + length, frames - from); ++i) {
            const double gain = i < hold ? 1.0 : 0.5 + 0.5 * std::cos(std::numbers::pi * double(i - hold) / double(length));
            for (std::size_t c = 0; c < channels; ++c)
                tail[i * channels + c] = static_cast<std::int16_t>(std::lrint(gain * samples[(from + i) * channels + c]));
        }
        pa_stream_write(fade.stream, tail.data(), tail.size() * sizeof(std::int16_t), nullptr,
                        static_cast<std::int64_t>(from * frame), PA_SEEK_ABSOLUTE);
    }

    void dropFading()
    {
        if (fadeTimer)
            pa_threaded_mainloop_get_api(loop)->time_free(std::exchange(fadeTimer, nullptr));
        for (const std::unique_ptr<Fade>& fade : fading)
            drop(*fade);
        fading.clear();
    }

    static void release(pa_stream*& stream)
    {
        if (!stream)
            return;
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        if (pa_stream_get_state(stream) == PA_STREAM_CREATING) {
            // It cannot be disconnected before the server has made it.
            pa_stream_set_state_callback(stream, &Connection::onAbandonedState, nullptr);
            stream = nullptr;
            return;
        }
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        if (pa_stream_get_state(stream) == PA_STREAM_READY)
            pa_stream_disconnect(stream);
        pa_stream_unref(std::exchange(stream, nullptr));
    }

    void dropContext()
    {
        silence();
        release(stream);
        release(spare);
        dropFading();
        stopIdleTimer();
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    // Only one drain may be pending per stream.
    void cancelDrain()
    {
        if (!drain)
            return;
        pa_operation_cancel(drain);
        pa_operation_unref(drain);
        drain = nullptr;
    }

    // Queues up to `limit` more bytes of the sound; once all of it is queued,
    // a drain tells when it has played.
    void queue(std::size_t limit)
    {
        const auto* bytes = reinterpret_cast<const char*>(sound->samples.data());
        const std::size_t total = sound->samples.size() * sizeof(std::int16_t);
        const std::size_t count = std::min(total - written, limit - limit % pa_frame_size(&spec));
        if (count > 0) {
            if (pa_stream_write(stream, bytes + written, count, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            written += count;
        }
        if (written == total && !drain)
            drain = pa_stream_drain(stream, &Connection::onDrained, this);
    }

    void finish(std::uint64_t id)
    {
        std::function<void()> call;
        {
            Locked locked(loop);
            if (id != playId)
                return;
            call = std::exchange(finished, {});
        }
        if (call)
            call();
    }

    static void onServerInfo(pa_context*, const pa_server_info* info, void* self)
    {
        auto* connection = static_cast<Connection*>(self);
        if (info && info->server_name && std::strstr(info->server_name, "PipeWire"))
            connection->serverRewinds = false;
        pa_threaded_mainloop_signal(connection->loop, 0);
    }

    static void onContextState(pa_context*, void* self)
    {
        pa_threaded_mainloop_signal(static_cast<Connection*>(self)->loop, 0);
    }

    // The whole sound goes in one write as soon as the stream exists.
    static void onStreamState(pa_stream* stream, void* self)
    {
        auto* connection = static_cast<Connection*>(self);
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            connection->startNote();
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            connection->cancelDrain();
            connection->playing = false;
            release(connection->stream);
            break;
        default:
            break;
        }
    }

    static void onSpareState(pa_stream* stream, void* self)
    {
        auto* connection = static_cast<Connection*>(self);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY)
            connection->runSpareWhileInUse();
        else if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
            release(connection->spare);
    }

    // A stream dropped while the server was still making it is let go once made.
    static void onAbandonedState(pa_stream* stream, void*)
    {
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            pa_stream_disconnect(stream);
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_unref(stream);
            break;
        default:
            break;
        }
    }

    static void onTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
    {
        auto* connection = static_cast<Connection*>(self);
        connection->timedOut = true;
        pa_threaded_mainloop_signal(connection->loop, 0);
    }

    static void onIdle(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
    {
        auto* connection = static_cast<Connection*>(self);
        connection->stopIdleTimer();
        connection->runSpareWhileInUse();
    }

    static void onFadeOver(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
    {
        static_cast<Connection*>(self)->dropFadesDue();
    }

    static void onCutTiming(pa_stream*, int success, void* cut)
    {
        auto* fade = static_cast<Fade*>(cut);
        forget(std::exchange(fade->timing, nullptr));
        if (success)
            writeFade(*fade);
    }

    static void onWritable(pa_stream*, std::size_t requested, void* self)
    {
        auto* connection = static_cast<Connection*>(self);
        if (connection->playing && !connection->drain)
            connection->queue(requested);
    }

    static void onDrained(pa_stream*, int success, void* self)
    {
        auto* connection = static_cast<Connection*>(self);
        forget(std::exchange(connection->drain, nullptr));
        if (!success || !connection->playing)
            return;
        connection->playing = false;
        release(connection->stream);
        connection->markInUse();
        QMetaObject::invokeMethod(
            &connection->receiver, [connection, id = connection->playId] { connection->finish(id); },
            Qt::QueuedConnection);
    }
};

PulseOutput::PulseOutput(std::chrono::milliseconds keepSpareRunning)
    : m_connection(std::make_unique<Connection>(
          static_cast<pa_usec_t>(std::chrono::duration_cast<std::chrono::microseconds>(keepSpareRunning).count())))
{
}

PulseOutput::~PulseOutput() = default;

void PulseOutput::load(std::shared_ptr<const Sound> sound)
{
    m_connection->ensureLoop();
    Connection& c = *m_connection;
    Locked locked(c.loop);
    c.silence();
    c.sound.reset();
    pa_sample_spec wanted;
    wanted.format = PA_SAMPLE_S16NE;
    wanted.rate = static_cast<std::uint32_t>(sound->sampleRate);
    wanted.channels = static_cast<std::uint8_t>(sound->channels);
    if (sound->sampleRate <= 0 || sound->channels <= 0 || sound->channels > static_cast<int>(PA_CHANNELS_MAX)
        || !pa_sample_spec_valid(&wanted))
        throw Failure(unknownErrorMessage());
    c.connect();
    c.spec = wanted;
    c.sound = std::move(sound);
    c.prepareSpare();
    c.markInUse();
}

void PulseOutput::start(std::function<void()> finished)
{
    Connection& c = *m_connection;
    if (!c.loop)
        return;
    Locked locked(c.loop);
    c.play(std::move(finished));
}

void PulseOutput::stop()
{
    Connection& c = *m_connection;
    if (!c.loop)
        return;
    Locked locked(c.loop);
    c.silence();
    if (c.context)
        c.markInUse();
}

AudioOutput& desktopAudio()
{
    static PulseOutput output;
    return output;
}
