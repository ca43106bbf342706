#include "pulse_output.h"

#include "error_report.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

constexpr char ApplicationName[] = "Ecoutel";

// Short enough for a prompt start, long enough that the server never starves
// the stream while the note is queued whole.
constexpr pa_usec_t TargetLength = 20 * PA_USEC_PER_MSEC;

// A server that accepts the connection but never answers must not freeze the
// window for good.
constexpr pa_usec_t AnswerTimeout = 3 * PA_USEC_PER_SEC;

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

// Everything below `loop` is touched only with the loop's lock held: the
// GUI thread takes it, libpulse's callbacks run with it.
struct PulseOutput::Connection {
    // Receives the end-of-sound calls on the GUI thread; calls still queued
    // when the output goes away die with it.
    QObject receiver;
    pa_threaded_mainloop* loop = nullptr;

    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    pa_sample_spec spec{};
    std::shared_ptr<const Sound> sound;

    // The play in progress: bumped by every start and stop, so that the end
    // of a cut sound is never reported.
    std::uint64_t playId = 0;
    bool playing = false;
    std::size_t written = 0;
    pa_operation* drain = nullptr;
    std::function<void()> finished;

    bool timedOut = false;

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
    }

    // From idle, a fresh stream, created running: it starts as soon as its
    // note arrives, as promptly as an uncorked one, and no stream needs to
    // stay on the server between notes. A note that cuts another goes to the
    // stream just flushed, which is running already. Either way the whole
    // note goes in one write.
    void play(std::function<void()> whenFinished)
    {
        silence();
        finished = std::move(whenFinished);
        if (!sound || !context || pa_context_get_state(context) != PA_CONTEXT_READY)
            return;
        if (stream && pa_stream_get_state(stream) == PA_STREAM_READY
            && pa_sample_spec_equal(pa_stream_get_sample_spec(stream), &spec)) {
            playing = true;
            written = 0;
            queue(pa_stream_get_buffer_attr(stream)->maxlength);
            return;
        }
        dropStream();
        stream = pa_stream_new(context, ApplicationName, &spec, nullptr);
        if (!stream)
            return;
        pa_stream_set_state_callback(stream, &Connection::onStreamState, this);
        pa_stream_set_write_callback(stream, &Connection::onWritable, this);

        pa_buffer_attr attributes;
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(TargetLength, &spec));
        attributes.prebuf = static_cast<std::uint32_t>(-1);
        attributes.minreq = static_cast<std::uint32_t>(-1);
        attributes.fragsize = static_cast<std::uint32_t>(-1);
        if (pa_stream_connect_playback(stream, nullptr, &attributes, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0) {
            pa_stream_unref(std::exchange(stream, nullptr));
            return;
        }
        playing = true;
        written = 0;
    }

    // The flush stops the sound at once: the server drops the queue and
    // remixes what the sink had rendered ahead. The stream itself goes once
    // the GUI thread is done with its event, so that a note cut by the next
    // one (Open, then Play, in one handler) reuses it, already running.
    void silence()
    {
        cancelDrain();
        ++playId;
        finished = {};
        if (!std::exchange(playing, false) || !stream)
            return;
        if (pa_stream_get_state(stream) != PA_STREAM_READY) {
            dropStream();
            return;
        }
        forget(pa_stream_flush(stream, nullptr, nullptr));
        QMetaObject::invokeMethod(&receiver, [this] { dropIfIdle(); }, Qt::QueuedConnection);
    }

    // Idle, no stream is left on the server: it costs nothing and lets the
    // server suspend the device.
    void dropIfIdle()
    {
        Locked locked(loop);
        if (!playing)
            dropStream();
    }

    void dropStream()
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
        dropStream();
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
            connection->queue(pa_stream_get_buffer_attr(stream)->maxlength);
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            connection->cancelDrain();
            connection->playing = false;
            connection->dropStream();
            break;
        default:
            break;
        }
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
        connection->dropStream();
        QMetaObject::invokeMethod(
            &connection->receiver, [connection, id = connection->playId] { connection->finish(id); },
            Qt::QueuedConnection);
    }
};

PulseOutput::PulseOutput()
    : m_connection(std::make_unique<Connection>())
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
}

AudioOutput& desktopAudio()
{
    static PulseOutput output;
    return output;
}
