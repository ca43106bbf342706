#include "pulse_output.h"

#include "error_report.h"
#include "fade_out.h"
#include "pulse_cookie.h"

#include <QMetaObject>
#include <QObject>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr char ApplicationName[] = "Ecoutel";

// Short enough for a prompt start, long enough that the server never starves
// the stream while the note is queued whole.
constexpr pa_usec_t TargetLength = 20 * PA_USEC_PER_MSEC;

// A note's opening goes to the server on its own, the rest right after it:
// long enough that the rest is there before the opening has played, even
// from a busy machine.
constexpr pa_usec_t OpeningLength = 100 * PA_USEC_PER_MSEC;

// A cut note's stream goes this long after its fade should have been heard,
// or after the cut while the server has not told where the note is.
constexpr pa_usec_t FadeDropAfter = 50 * PA_USEC_PER_MSEC;

QString noOutputMessage()
{
    return QStringLiteral("Aucune sortie audio n’est disponible");
}

QString unknownErrorMessage()
{
    return QStringLiteral("Code d'erreur inconnu");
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

// One stream on the server and what it is for. Each note plays on a stream
// of its own, from index 0, so that the sample at any index of a cut note's
// stream is known.
struct NoteStream {
    enum class Role {
        // Connected ahead, playing nothing, for the next note.
        Ready,
        // The note that plays.
        Sounding,
        // A cut note, rewritten to fade out once the server has told where
        // it is, and dropped once the fade has long been heard.
        Fading,
        // Let go while the server was still making it: it cannot be
        // disconnected before it is made, so it goes once it is.
        Abandoned,
    };

    NoteStream(PulseOutput::Connection& owner, pa_stream* stream, Role role)
        : owner(owner)
        , stream(stream)
        , role(role)
    {
    }
    ~NoteStream()
    {
        cancel(drain);
        cancel(timing);
        stopRest();
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_started_callback(stream, nullptr, nullptr);
        if (pa_stream_get_state(stream) == PA_STREAM_READY)
            pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    NoteStream(const NoteStream&) = delete;
    NoteStream& operator=(const NoteStream&) = delete;

    pa_stream_state_t state() const { return pa_stream_get_state(stream); }
    bool gone() const { return !PA_STREAM_IS_GOOD(state()); }

    void stopRest();

    static void cancel(pa_operation*& operation)
    {
        if (!operation)
            return;
        pa_operation_cancel(operation);
        pa_operation_unref(std::exchange(operation, nullptr));
    }

    PulseOutput::Connection& owner;
    pa_stream* const stream;
    Role role;
    // Sounding and fading: the note, how much of it is queued.
    std::shared_ptr<const Sound> sound;
    std::size_t written = 0;
    // Sounding: the call that queues the rest of the note after its opening.
    pa_time_event* rest = nullptr;
    // Sounding: the wait for the note's end, once it is queued whole, and
    // whom to tell.
    pa_operation* drain = nullptr;
    std::function<void()> finished;
    // Fading: the question of where the note is, and when the stream goes.
    pa_operation* timing = nullptr;
    pa_usec_t dropAt = 0;
};

using Owned = std::unique_ptr<NoteStream>;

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

    // The streams, each in its role. The next note's is connected ahead,
    // from the first load on, so that a note starts at once, from idle as
    // when it cuts another.
    Owned ready;
    Owned sounding;
    std::vector<Owned> fading;  // oldest first
    std::vector<Owned> abandoned;
    pa_time_event* fadeTimer = nullptr;

    // A person at practice presses again within seconds of the last note or
    // of a new one being loaded: meanwhile the ready stream runs, playing
    // nothing, and its note is heard at the server's next cycle (PipeWire
    // starts a corked stream a cycle later). After `keepRunning` of no use,
    // as long as the servers themselves wait before they let an unused
    // device sleep, it is corked: the server neither plays it nor waits on
    // it. The output is in use while a note sounds or the idle timer runs.
    pa_usec_t keepRunning;
    pa_time_event* idleTimer = nullptr;
    pa_usec_t lastUse = 0;

    // Bumped by every start and stop, so that the end of a cut sound,
    // already on its way to the GUI thread, is never reported.
    std::uint64_t playId = 0;

    // A server that accepts the connection but never answers must not
    // freeze the window for good.
    pa_usec_t answerTimeout;
    bool timedOut = false;

    Connection(pa_usec_t keepReadyRunning, pa_usec_t timeout)
        : keepRunning(keepReadyRunning)
        , answerTimeout(timeout)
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
        pa_time_event* timer = pa_context_rttime_new(context, pa_rtclock_now() + answerTimeout,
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
        if (zeroCookieWillDo())
            pa_context_load_cookie_from_file(context, "/dev/zero");
        pa_context_set_state_callback(context, &Connection::onContextState, this);
        const bool connected = pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0
            && waitUntil([this] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context))
                                      || pa_context_get_state(context) == PA_CONTEXT_READY; })
            && pa_context_get_state(context) == PA_CONTEXT_READY;
        if (!connected) {
            dropContext();
            throw Failure(noOutputMessage());
        }
    }

    bool inUse() const { return sounding || idleTimer; }

    // A stream made while the output is idle is created corked: until its
    // note uncorks it, the server neither plays it nor waits on it, so it
    // costs nothing and lets the device sleep. One made in use runs from the
    // start: PipeWire starts a stream a cycle later when it was created
    // corked.
    Owned newStream(NoteStream::Role role)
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
        const bool runs = role == NoteStream::Role::Sounding || inUse();
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY
                                                          | (runs ? PA_STREAM_NOFLAGS : PA_STREAM_START_CORKED));
        if (pa_stream_connect_playback(created, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
            pa_stream_unref(created);
            return nullptr;
        }
        auto owned = std::make_unique<NoteStream>(*this, created, role);
        pa_stream_set_state_callback(created, &Connection::onStreamState, owned.get());
        return owned;
    }

    bool fits(const NoteStream& stream) const
    {
        return stream.state() == PA_STREAM_READY && pa_sample_spec_equal(pa_stream_get_sample_spec(stream.stream), &spec);
    }

    // Ready -> Sounding: the note takes the stream connected for it, or a
    // fresh one when there is none yet; either way the whole note goes to
    // the server as soon as the stream is made.
    void play(std::function<void()> finished)
    {
        cut();
        if (!sound || !context || pa_context_get_state(context) != PA_CONTEXT_READY)
            return;
        if (ready && !fits(*ready))
            abandon(std::move(ready));
        sounding = ready ? std::move(ready) : newStream(NoteStream::Role::Sounding);
        if (!sounding)
            return;
        sounding->role = NoteStream::Role::Sounding;
        sounding->sound = sound;
        sounding->finished = std::move(finished);
        pa_stream_set_write_callback(sounding->stream, &Connection::onWritable, sounding.get());
        pa_stream_set_started_callback(sounding->stream, &Connection::onStarted, sounding.get());
        if (sounding->state() == PA_STREAM_READY)
            startNote();
    }

    // Copying the whole note into the server's memory takes longer than a
    // block of its sink: the opening goes alone, at once, then the uncork,
    // and the sound thread queues the rest once they are on their way. The
    // next note's stream is made once this one plays: asked for with the
    // note, the server would make it before it starts the note.
    void startNote()
    {
        queue(*sounding, pa_usec_to_bytes(OpeningLength, &spec));
        if (pa_stream_is_corked(sounding->stream) == 1)
            forget(pa_stream_cork(sounding->stream, 0, nullptr, nullptr));
        sounding->rest = pa_context_rttime_new(context, pa_rtclock_now(), &Connection::onRest, sounding.get());
    }

    // Queues up to `limit` more bytes of the note; once all of it is queued,
    // a drain tells when it has played.
    void queue(NoteStream& note, std::size_t limit)
    {
        const auto* bytes = reinterpret_cast<const char*>(note.sound->samples.data());
        const std::size_t total = note.sound->samples.size() * sizeof(std::int16_t);
        const std::size_t count = std::min(total - note.written, limit - limit % pa_frame_size(&spec));
        if (count > 0) {
            if (pa_stream_write(note.stream, bytes + note.written, count, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            note.written += count;
        }
        if (note.written == total && !note.drain)
            note.drain = pa_stream_drain(note.stream, &Connection::onDrained, &note);
    }

    // A ready stream of another format would only be in the way of the next
    // note.
    void prepareReady()
    {
        if (ready && !pa_sample_spec_equal(pa_stream_get_sample_spec(ready->stream), &spec))
            abandon(std::move(ready));
        if (!ready)
            ready = newStream(NoteStream::Role::Ready);
    }

    // In use, the ready stream runs, waiting for its note: the next note
    // starts at once. Idle, it is corked, and the device may sleep; the next
    // note starts a little later, by an uncork.
    void runReadyWhileInUse()
    {
        if (!ready || ready->state() != PA_STREAM_READY)
            return;
        const bool corked = pa_stream_is_corked(ready->stream) == 1;
        if (corked == inUse())
            forget(pa_stream_cork(ready->stream, inUse() ? 0 : 1, nullptr, nullptr));
    }

    // Called at every load, stop and end of a note. A running idle timer is
    // left as it is, and looks at the last use when it comes: moving it
    // would wake the sound thread on every press, and the note would wait
    // for it.
    void markInUse()
    {
        lastUse = pa_rtclock_now();
        if (!idleTimer)
            idleTimer = pa_context_rttime_new(context, lastUse + keepRunning, &Connection::onIdle, this);
        runReadyWhileInUse();
    }

    void idleTimerDue()
    {
        const pa_usec_t idleAt = lastUse + keepRunning;
        if (pa_rtclock_now() < idleAt) {
            pa_context_rttime_restart(context, idleTimer, idleAt);
            return;
        }
        stopIdleTimer();
        runReadyWhileInUse();
    }

    void stopIdleTimer()
    {
        if (idleTimer)
            pa_threaded_mainloop_get_api(loop)->time_free(std::exchange(idleTimer, nullptr));
    }

    // Sounding -> Fading: the cut note plays on until the server has told
    // where it is, a fraction of a millisecond, then fades out under
    // whatever comes next; the note that cut it does not wait.
    void cut()
    {
        ++playId;
        if (!sounding)
            return;
        NoteStream::cancel(sounding->drain);
        sounding->stopRest();
        if (sounding->state() != PA_STREAM_READY || sounding->written == 0) {
            abandon(std::move(sounding));
            return;
        }
        Owned cutNote = std::move(sounding);
        pa_stream_set_write_callback(cutNote->stream, nullptr, nullptr);
        pa_stream_set_started_callback(cutNote->stream, nullptr, nullptr);
        cutNote->role = NoteStream::Role::Fading;
        cutNote->finished = {};
        cutNote->dropAt = pa_rtclock_now() + FadeDropAfter;
        cutNote->timing = pa_stream_update_timing_info(cutNote->stream, &Connection::onCutTiming, cutNote.get());
        fading.push_back(std::move(cutNote));
        if (!fadeTimer)
            fadeTimer = pa_context_rttime_new(context, fading.front()->dropAt, &Connection::onFadeOver, this);
    }

    // Sounding -> gone: the note has played to its end.
    void end()
    {
        const std::function<void()> call = std::exchange(sounding->finished, {});
        sounding.reset();
        markInUse();
        QMetaObject::invokeMethod(
            &receiver,
            [this, id = playId, call] {
                {
                    Locked locked(loop);
                    if (id != playId)
                        return;
                }
                if (call)
                    call();
            },
            Qt::QueuedConnection);
    }

    // Any role -> gone, or Abandoned while the server still makes it.
    void abandon(Owned stream)
    {
        if (!stream || stream->state() != PA_STREAM_CREATING)
            return;
        pa_stream_set_write_callback(stream->stream, nullptr, nullptr);
        stream->role = NoteStream::Role::Abandoned;
        abandoned.push_back(std::move(stream));
    }

    static void erase(std::vector<Owned>& streams, const NoteStream& stream)
    {
        std::erase_if(streams, [&](const Owned& owned) { return owned.get() == &stream; });
    }

    // Each cut note's stream goes in its turn, however fast the presses
    // come, so that they never pile up on the server.
    void dropFadesDue()
    {
        const pa_usec_t now = pa_rtclock_now();
        while (!fading.empty() && fading.front()->dropAt <= now)
            fading.erase(fading.begin());
        if (fading.empty())
            pa_threaded_mainloop_get_api(loop)->time_free(std::exchange(fadeTimer, nullptr));
        else
            pa_context_rttime_restart(context, fadeTimer, fading.front()->dropAt);
    }

    // Rewrites the cut note from a little before where it is heard, at its
    // own indices: what the server holds of it is replaced, and it fades
    // wherever the server resumes, having gone back or not. The stream goes
    // once the fade has long been heard.
    void writeFade(NoteStream& cutNote)
    {
        const pa_sample_spec& format = *pa_stream_get_sample_spec(cutNote.stream);
        const std::size_t frame = pa_frame_size(&format);
        const pa_timing_info* timing = pa_stream_get_timing_info(cutNote.stream);
        pa_usec_t heard = 0;
        if (!timing || pa_stream_get_time(cutNote.stream, &heard) != 0)
            return;
        // The report is old by now, and the rewrite takes its own time to
        // reach the server, about as long as the request for the report
        // took (twice that, to be safe): the server moves on meanwhile, and
        // further on a busy machine, where both are longer.
        const pa_usec_t late = pa_timeval_age(&timing->timestamp) + 2 * timing->transport_usec;
        StreamPosition at;
        at.heard = pa_usec_to_bytes(heard, &format) / frame;
        at.read = static_cast<std::size_t>(std::max<std::int64_t>(0, timing->read_index)) / frame;
        at.cycle = pa_usec_to_bytes(timing->configured_sink_usec, &format) / frame;
        at.late = pa_usec_to_bytes(late, &format) / frame;
        const FadeTail tail = fadeOut(*cutNote.sound, cutNote.written / frame, at);
        if (!tail.samples.empty())
            pa_stream_write(cutNote.stream, tail.samples.data(), tail.samples.size() * sizeof(std::int16_t), nullptr,
                            static_cast<std::int64_t>(tail.from * frame), PA_SEEK_ABSOLUTE);
        // What the server reports heard may run ahead of the sink by its
        // latency (PipeWire counts what it has taken): wait that long too.
        const std::size_t untilSilent = tail.silentFrom - std::min(tail.silentFrom, at.heard) + at.cycle;
        const pa_usec_t fadeHeardIn = pa_bytes_to_usec(untilSilent * frame, &format);
        cutNote.dropAt = std::max(cutNote.dropAt, pa_rtclock_now() + fadeHeardIn + FadeDropAfter);
        if (fadeTimer && fading.front().get() == &cutNote)
            pa_context_rttime_restart(context, fadeTimer, cutNote.dropAt);
    }

    void dropContext()
    {
        cut();
        ready.reset();
        if (fadeTimer)
            pa_threaded_mainloop_get_api(loop)->time_free(std::exchange(fadeTimer, nullptr));
        fading.clear();
        abandoned.clear();
        stopIdleTimer();
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    // The one place a stream's state changes are seen: what a change means
    // depends on the stream's role.
    void changed(NoteStream& stream)
    {
        const bool made = stream.state() == PA_STREAM_READY;
        switch (stream.role) {
        case NoteStream::Role::Ready:
            if (made)
                runReadyWhileInUse();
            else if (stream.gone())
                ready.reset();
            break;
        case NoteStream::Role::Sounding:
            if (made)
                startNote();
            else if (stream.gone())
                sounding.reset();
            break;
        case NoteStream::Role::Fading:
            if (stream.gone())
                erase(fading, stream);
            break;
        case NoteStream::Role::Abandoned:
            if (made)
                pa_stream_disconnect(stream.stream);
            else if (stream.gone())
                erase(abandoned, stream);
            break;
        }
    }

    static void onStreamState(pa_stream*, void* stream)
    {
        auto* note = static_cast<NoteStream*>(stream);
        note->owner.changed(*note);
    }

    static void onContextState(pa_context*, void* self)
    {
        pa_threaded_mainloop_signal(static_cast<Connection*>(self)->loop, 0);
    }

    static void onTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
    {
        auto* connection = static_cast<Connection*>(self);
        connection->timedOut = true;
        pa_threaded_mainloop_signal(connection->loop, 0);
    }

    static void onIdle(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
    {
        static_cast<Connection*>(self)->idleTimerDue();
    }

    static void onFadeOver(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
    {
        static_cast<Connection*>(self)->dropFadesDue();
    }

    static void onCutTiming(pa_stream*, int success, void* stream)
    {
        auto* cutNote = static_cast<NoteStream*>(stream);
        forget(std::exchange(cutNote->timing, nullptr));
        if (success)
            cutNote->owner.writeFade(*cutNote);
    }

    static void onStarted(pa_stream*, void* stream)
    {
        static_cast<NoteStream*>(stream)->owner.prepareReady();
    }

    static void onRest(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* stream)
    {
        auto* note = static_cast<NoteStream*>(stream);
        note->stopRest();
        note->owner.queue(*note, pa_stream_get_buffer_attr(note->stream)->maxlength);
    }

    static void onWritable(pa_stream*, std::size_t requested, void* stream)
    {
        auto* note = static_cast<NoteStream*>(stream);
        if (!note->drain)
            note->owner.queue(*note, requested);
    }

    static void onDrained(pa_stream*, int success, void* stream)
    {
        auto* note = static_cast<NoteStream*>(stream);
        forget(std::exchange(note->drain, nullptr));
        if (success)
            note->owner.end();
    }
};

void NoteStream::stopRest()
{
    if (rest)
        pa_threaded_mainloop_get_api(owner.loop)->time_free(std::exchange(rest, nullptr));
}

namespace {

pa_usec_t microseconds(std::chrono::milliseconds length)
{
    return static_cast<pa_usec_t>(std::chrono::duration_cast<std::chrono::microseconds>(length).count());
}

}  // namespace

PulseOutput::PulseOutput(std::chrono::milliseconds keepSpareRunning, std::chrono::milliseconds answerTimeout)
    : m_connection(std::make_unique<Connection>(microseconds(keepSpareRunning), microseconds(answerTimeout)))
{
}

PulseOutput::~PulseOutput() = default;

void PulseOutput::load(std::shared_ptr<const Sound> sound)
{
    m_connection->ensureLoop();
    Connection& c = *m_connection;
    Locked locked(c.loop);
    c.cut();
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
    c.prepareReady();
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
    c.cut();
    if (c.context)
        c.markInUse();
}

AudioOutput& desktopAudio()
{
    static PulseOutput output;
    return output;
}
