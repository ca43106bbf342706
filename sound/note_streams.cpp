#include "note_streams.h"

#include "fade_out.h"

#include <QMetaObject>

#include <algorithm>
#include <utility>

namespace {

// A note's opening goes to the server on its own, the rest right after it:
// long enough that the rest is there before the opening has played, even
// from a busy machine.
constexpr pa_usec_t OpeningLength = 100 * PA_USEC_PER_MSEC;

// A cut note's stream goes this long after its fade should have been heard,
// or after the cut while the server has not told where the note is.
constexpr pa_usec_t FadeDropAfter = 50 * PA_USEC_PER_MSEC;

void cancel(pa_operation*& operation)
{
    if (!operation)
        return;
    pa_operation_cancel(operation);
    pa_operation_unref(std::exchange(operation, nullptr));
}

}  // namespace

// One stream on the server and what it is for, seen only by NoteStreams.
struct NoteStreams::Note {
    Note(NoteStreams& owner, pa_stream* stream, Role role)
        : m_owner(owner)
        , m_stream(stream)
        , m_role(role)
    {
    }
    ~Note()
    {
        cancel(m_drain);
        cancel(m_timing);
        stopRest();
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_set_started_callback(m_stream, nullptr, nullptr);
        if (pa_stream_get_state(m_stream) == PA_STREAM_READY)
            pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
    Note(const Note&) = delete;
    Note& operator=(const Note&) = delete;

    pa_stream_state_t state() const { return pa_stream_get_state(m_stream); }
    bool gone() const { return !PA_STREAM_IS_GOOD(state()); }
    void stopRest() { m_owner.m_connection.freeTimer(m_rest); }

    NoteStreams& m_owner;
    pa_stream* const m_stream;
    Role m_role;
    // Sounding and fading: the note, how much of it is queued.
    std::shared_ptr<const Sound> m_sound;
    std::size_t m_written = 0;
    // Sounding: the call that queues the rest of the note after its opening.
    pa_time_event* m_rest = nullptr;
    // Sounding: the wait for the note's end, once it is queued whole, and
    // whom to tell.
    pa_operation* m_drain = nullptr;
    std::function<void()> m_finished;
    // Fading: the question of where the note is, and when the stream goes.
    pa_operation* m_timing = nullptr;
    pa_usec_t m_dropAt = 0;
};

NoteStreams::NoteStreams(PulseConnection& connection, pa_usec_t keepReadyRunning, pa_usec_t targetLength)
    : m_connection(connection)
    , m_targetLength(targetLength)
    , m_keepRunning(keepReadyRunning)
{
    m_connection.addOwner(*this);
}

NoteStreams::~NoteStreams() = default;

void NoteStreams::load(std::shared_ptr<const Sound> sound, const pa_sample_spec& format)
{
    m_format = format;
    m_sound = std::move(sound);
    prepareReady();
    markInUse();
}

void NoteStreams::unload()
{
    cut();
    m_sound.reset();
}

bool NoteStreams::inUse() const
{
    return m_sounding || m_activity == Activity::InUse;
}

// A stream made while the output is idle is created corked: until its
// note uncorks it, the server neither plays it nor waits on it, so it
// costs nothing and lets the device sleep. One made in use runs from the
// start: PipeWire starts a stream a cycle later when it was created
// corked.
NoteStreams::Owned NoteStreams::newStream(Role role)
{
    pa_stream* created = pa_stream_new(m_connection.context(), ApplicationName, &m_format, nullptr);
    if (!created)
        return nullptr;
    pa_buffer_attr attributes;
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(m_targetLength, &m_format));
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    const bool runs = role == Role::Sounding || inUse();
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | (runs ? PA_STREAM_NOFLAGS : PA_STREAM_START_CORKED));
    if (pa_stream_connect_playback(created, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
        pa_stream_unref(created);
        return nullptr;
    }
    auto owned = std::make_unique<Note>(*this, created, role);
    pa_stream_set_state_callback(created, &NoteStreams::onStreamState, owned.get());
    return owned;
}

bool NoteStreams::fits(const Note& note) const
{
    return note.state() == PA_STREAM_READY && pa_sample_spec_equal(pa_stream_get_sample_spec(note.m_stream), &m_format);
}

// Ready -> Sounding: the note takes the stream connected for it, or a
// fresh one when there is none yet; either way the whole note goes to
// the server as soon as the stream is made.
void NoteStreams::play(std::function<void()> finished)
{
    cut();
    if (!m_sound || m_connection.state() != PulseConnection::State::Connected)
        return;
    if (m_ready && !fits(*m_ready))
        abandon(std::move(m_ready));
    m_sounding = m_ready ? std::move(m_ready) : newStream(Role::Sounding);
    if (!m_sounding)
        return;
    m_sounding->m_role = Role::Sounding;
    m_sounding->m_sound = m_sound;
    m_sounding->m_finished = std::move(finished);
    pa_stream_set_write_callback(m_sounding->m_stream, &NoteStreams::onWritable, m_sounding.get());
    pa_stream_set_started_callback(m_sounding->m_stream, &NoteStreams::onStarted, m_sounding.get());
    if (m_sounding->state() == PA_STREAM_READY)
        startNote();
}

// Copying the whole note into the server's memory takes longer than a
// block of its sink: the opening goes alone, at once, then the uncork,
// and the sound thread queues the rest once they are on their way. The
// next note's stream is made once this one plays: asked for with the
// note, the server would make it before it starts the note.
void NoteStreams::startNote()
{
    queue(*m_sounding, pa_usec_to_bytes(OpeningLength, &m_format));
    if (pa_stream_is_corked(m_sounding->m_stream) == 1)
        forget(pa_stream_cork(m_sounding->m_stream, 0, nullptr, nullptr));
    m_sounding->m_rest = m_connection.newTimer(pa_rtclock_now(), &NoteStreams::onRest, m_sounding.get());
}

// Queues up to `limit` more bytes of the note; once all of it is queued,
// a drain tells when it has played.
void NoteStreams::queue(Note& note, std::size_t limit)
{
    const auto* bytes = reinterpret_cast<const char*>(note.m_sound->samples.data());
    const std::size_t total = note.m_sound->samples.size() * sizeof(std::int16_t);
    const std::size_t count = std::min(total - note.m_written, limit - limit % pa_frame_size(&m_format));
    if (count > 0) {
        if (pa_stream_write(note.m_stream, bytes + note.m_written, count, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        note.m_written += count;
    }
    if (note.m_written == total && !note.m_drain)
        note.m_drain = pa_stream_drain(note.m_stream, &NoteStreams::onDrained, &note);
}

// A ready stream of another format would only be in the way of the next
// note.
void NoteStreams::prepareReady()
{
    if (m_ready && !pa_sample_spec_equal(pa_stream_get_sample_spec(m_ready->m_stream), &m_format))
        abandon(std::exchange(m_ready, nullptr));
    if (!m_ready)
        m_ready = newStream(Role::Ready);
}

// In use, the ready stream runs, waiting for its note: the next note
// starts at once. Idle, it is corked, and the device may sleep; the next
// note starts a little later, by an uncork.
void NoteStreams::runReadyWhileInUse()
{
    if (!m_ready || m_ready->state() != PA_STREAM_READY)
        return;
    const bool corked = pa_stream_is_corked(m_ready->m_stream) == 1;
    if (corked == inUse())
        forget(pa_stream_cork(m_ready->m_stream, inUse() ? 0 : 1, nullptr, nullptr));
}

// A running keep-running timer is left as it is, and looks at the last use
// when it comes: moving it would wake the sound thread on every press, and
// the note would wait for it.
void NoteStreams::markInUse()
{
    m_lastUse = pa_rtclock_now();
    if (m_activity == Activity::Idle) {
        m_keepRunningTimer = m_connection.newTimer(m_lastUse + m_keepRunning, &NoteStreams::onKeepRunningOver, this);
        if (m_keepRunningTimer)
            m_activity = Activity::InUse;
    }
    runReadyWhileInUse();
}

void NoteStreams::keepRunningDue()
{
    const pa_usec_t idleAt = m_lastUse + m_keepRunning;
    if (pa_rtclock_now() < idleAt) {
        m_connection.restartTimer(m_keepRunningTimer, idleAt);
        return;
    }
    stopKeepRunning();
    runReadyWhileInUse();
}

void NoteStreams::stopKeepRunning()
{
    m_connection.freeTimer(m_keepRunningTimer);
    m_activity = Activity::Idle;
}

// Sounding -> Fading: the cut note plays on until the server has told
// where it is, a fraction of a millisecond, then fades out under
// whatever comes next; the note that cut it does not wait.
void NoteStreams::cut()
{
    ++m_playId;
    if (!m_sounding)
        return;
    cancel(m_sounding->m_drain);
    m_sounding->stopRest();
    if (m_sounding->state() != PA_STREAM_READY || m_sounding->m_written == 0) {
        abandon(std::move(m_sounding));
        return;
    }
    Owned cutNote = std::move(m_sounding);
    pa_stream_set_write_callback(cutNote->m_stream, nullptr, nullptr);
    pa_stream_set_started_callback(cutNote->m_stream, nullptr, nullptr);
    cutNote->m_role = Role::Fading;
    cutNote->m_finished = {};
    cutNote->m_dropAt = pa_rtclock_now() + FadeDropAfter;
    cutNote->m_timing = pa_stream_update_timing_info(cutNote->m_stream, &NoteStreams::onCutTiming, cutNote.get());
    m_fading.push_back(std::move(cutNote));
    if (!m_fadeTimer)
        m_fadeTimer = m_connection.newTimer(m_fading.front()->m_dropAt, &NoteStreams::onFadeOver, this);
}

// Sounding -> gone: the note has played to its end.
void NoteStreams::end()
{
    const std::function<void()> call = std::exchange(m_sounding->m_finished, {});
    m_sounding.reset();
    markInUse();
    QMetaObject::invokeMethod(
        &m_receiver,
        [this, id = m_playId, call] {
            {
                Locked locked(m_connection.loop());
                if (id != m_playId)
                    return;
            }
            if (call)
                call();
        },
        Qt::QueuedConnection);
}

// Any role -> gone, or Abandoned while the server still makes it.
void NoteStreams::abandon(Owned stream)
{
    if (!stream || stream->state() != PA_STREAM_CREATING)
        return;
    pa_stream_set_write_callback(stream->m_stream, nullptr, nullptr);
    stream->m_role = Role::Abandoned;
    m_abandoned.push_back(std::move(stream));
}

void NoteStreams::erase(std::vector<Owned>& streams, const Note& stream)
{
    std::erase_if(streams, [&](const Owned& owned) { return owned.get() == &stream; });
}

// Each cut note's stream goes in its turn, however fast the presses
// come, so that they never pile up on the server.
void NoteStreams::dropFadesDue()
{
    const pa_usec_t now = pa_rtclock_now();
    while (!m_fading.empty() && m_fading.front()->m_dropAt <= now)
        m_fading.erase(m_fading.begin());
    if (m_fading.empty())
        m_connection.freeTimer(m_fadeTimer);
    else
        m_connection.restartTimer(m_fadeTimer, m_fading.front()->m_dropAt);
}

// Rewrites the cut note from a little before where it is heard, at its
// own indices: what the server holds of it is replaced, and it fades
// wherever the server resumes, having gone back or not. The stream goes
// once the fade has long been heard.
void NoteStreams::writeFade(Note& cutNote)
{
    const pa_sample_spec& format = *pa_stream_get_sample_spec(cutNote.m_stream);
    const std::size_t frame = pa_frame_size(&format);
    const pa_timing_info* timing = pa_stream_get_timing_info(cutNote.m_stream);
    pa_usec_t heard = 0;
    if (!timing || pa_stream_get_time(cutNote.m_stream, &heard) != 0)
        return;
    // The report is old by now, and the rewrite takes its own time to
    // reach the server, about as long as the request for the report
    // took (twice that, to be safe): the server moves on meanwhile, and
    // further on a busy machine, where both are longer.
    const pa_usec_t late = pa_timeval_age(&timing->timestamp) + 2 * timing->transport_usec;
    // PulseAudio takes a stream's samples as it plays them, or goes back
    // over what it took when a rewrite reaches it: the fade may start where
    // it reads next. pipewire-pulse runs its sink two graph cycles ahead
    // and takes a whole cycle at a time, the next one possibly before the
    // rewrite reaches it: the fade starts a cycle past where it reads.
    const std::size_t sinkLatency = pa_usec_to_bytes(timing->configured_sink_usec, &format) / frame;
    StreamPosition at;
    at.heard = pa_usec_to_bytes(heard, &format) / frame;
    at.read = static_cast<std::size_t>(std::max<std::int64_t>(0, timing->read_index)) / frame;
    at.cycle = m_connection.server() == PulseConnection::Server::PipeWire ? (sinkLatency + 1) / 2 : 0;
    at.late = pa_usec_to_bytes(late, &format) / frame;
    // pipewire-pulse moves on a whole cycle at a time: a report and a
    // rewrite later by less than a cycle than it tells leave the fade where
    // it is.
    if (at.cycle > 0)
        at.late -= at.late % at.cycle;
    const FadeTail tail = fadeOut(*cutNote.m_sound, cutNote.m_written / frame, at);
    if (!tail.samples.empty())
        pa_stream_write(cutNote.m_stream, tail.samples.data(), tail.samples.size() * sizeof(std::int16_t), nullptr,
                        static_cast<std::int64_t>(tail.from * frame), PA_SEEK_ABSOLUTE);
    // What the server reports heard may run ahead of the sink by its
    // latency (PipeWire counts what it has taken): wait that long too.
    const std::size_t untilSilent = tail.silentFrom - std::min(tail.silentFrom, at.heard) + sinkLatency;
    const pa_usec_t fadeHeardIn = pa_bytes_to_usec(untilSilent * frame, &format);
    cutNote.m_dropAt = std::max(cutNote.m_dropAt, pa_rtclock_now() + fadeHeardIn + FadeDropAfter);
    if (m_fadeTimer && m_fading.front().get() == &cutNote)
        m_connection.restartTimer(m_fadeTimer, cutNote.m_dropAt);
}

// Every stream goes, and a note's end already on its way is not reported.
void NoteStreams::dropStreams()
{
    ++m_playId;
    m_sounding.reset();
    m_ready.reset();
    m_connection.freeTimer(m_fadeTimer);
    m_fading.clear();
    m_abandoned.clear();
    stopKeepRunning();
}

// The one place a stream's state changes are seen: what a change means
// depends on the stream's role.
void NoteStreams::changed(Note& stream)
{
    const bool made = stream.state() == PA_STREAM_READY;
    switch (stream.m_role) {
    case Role::Ready:
        if (made)
            runReadyWhileInUse();
        else if (stream.gone())
            m_ready.reset();
        break;
    case Role::Sounding:
        if (made)
            startNote();
        else if (stream.gone())
            m_sounding.reset();
        break;
    case Role::Fading:
        if (stream.gone())
            erase(m_fading, stream);
        break;
    case Role::Abandoned:
        if (made)
            pa_stream_disconnect(stream.m_stream);
        else if (stream.gone())
            erase(m_abandoned, stream);
        break;
    }
}

void NoteStreams::onStreamState(pa_stream*, void* stream)
{
    auto* note = static_cast<Note*>(stream);
    note->m_owner.changed(*note);
}

void NoteStreams::onKeepRunningOver(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
{
    static_cast<NoteStreams*>(self)->keepRunningDue();
}

void NoteStreams::onFadeOver(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
{
    static_cast<NoteStreams*>(self)->dropFadesDue();
}

void NoteStreams::onCutTiming(pa_stream*, int success, void* stream)
{
    auto* cutNote = static_cast<Note*>(stream);
    forget(std::exchange(cutNote->m_timing, nullptr));
    if (success)
        cutNote->m_owner.writeFade(*cutNote);
}

void NoteStreams::onStarted(pa_stream*, void* stream)
{
    static_cast<Note*>(stream)->m_owner.prepareReady();
}

void NoteStreams::onRest(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* stream)
{
    auto* note = static_cast<Note*>(stream);
    note->stopRest();
    note->m_owner.queue(*note, pa_stream_get_buffer_attr(note->m_stream)->maxlength);
}

void NoteStreams::onWritable(pa_stream*, std::size_t requested, void* stream)
{
    auto* note = static_cast<Note*>(stream);
    if (!note->m_drain)
        note->m_owner.queue(*note, requested);
}

void NoteStreams::onDrained(pa_stream*, int success, void* stream)
{
    auto* note = static_cast<Note*>(stream);
    forget(std::exchange(note->m_drain, nullptr));
    if (success)
        note->m_owner.end();
}
