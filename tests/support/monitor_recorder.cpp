/*
 * Records a monitor source on PulseAudio's own loop thread and works out afterwards when each
 * sample was heard. The constructor waits for the context and then the stream to be ready; from
 * then on each read callback appends samples, and a fragment with its arrival time, under m_mutex.
 * The calling thread reads copies under the same mutex, so it never touches the loop's lock while
 * recording. The loop's lock guards the connection instead, and is held only while setting it up
 * and taking it down. The free functions at the end search plain samples for a sound's start, end
 * and pitch.
 */
#include "monitor_recorder.h"

#include <pulse/error.h>
#include <pulse/rtclock.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

constexpr auto AnchorTime = std::chrono::milliseconds(300);
// Fragments of one block come in together; the next block's, a block later.
constexpr auto SameBlock = std::chrono::microseconds(250);

// Goes through a double because one sample, about 22.7 microseconds, is no whole number of clock
// ticks.
MonitorRecorder::Clock::duration secondsOf(std::size_t samples)
{
    return std::chrono::duration_cast<MonitorRecorder::Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(samples) / MonitorRecorder::Rate));
}

}  // namespace

// The default fragment of 1 ms comes to 44 frames, 44.1 cut down.
MonitorRecorder::MonitorRecorder(const char* source, std::chrono::milliseconds fragment,
                                 std::chrono::milliseconds limit)
    : m_fragmentFrames(static_cast<std::size_t>(Rate * fragment.count() / 1000))
{
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop || pa_threaded_mainloop_start(m_loop) < 0) {
        // A constructor that throws gets no destructor call, so what was made so far is released
        // by hand here and below.
        close();
        throw std::runtime_error("cannot start the recorder's loop");
    }
    pa_threaded_mainloop_lock(m_loop);
    try {
        connect(source, limit);
    } catch (...) {
        // The lock has to go before close(), which waits for the loop thread to end: that thread
        // could not finish while the lock is held here.
        pa_threaded_mainloop_unlock(m_loop);
        close();
        throw;
    }
    pa_threaded_mainloop_unlock(m_loop);
}

MonitorRecorder::~MonitorRecorder()
{
    close();
}

// With the loop locked: the context, then the record stream, each ready
// before `limit` or given up.
void MonitorRecorder::connect(const char* source, std::chrono::milliseconds limit)
{
    // Wakes the wait in `await`, which then looks at the state again. The first parameter is
    // generic so that the context and the stream can share it.
    const auto signal = [](auto*, void* loop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    };
    const auto failed = [source](const std::string& why) {
        return std::runtime_error(std::string("cannot record ") + source + ": " + why
                                  + " (run under tests/support/with-pulse)");
    };
    pa_mainloop_api* const api = pa_threaded_mainloop_get_api(m_loop);
    m_context = pa_context_new(api, "ecoutel-monitor");
    if (!m_context)
        throw failed("no context");
    // One deadline covers both the context and the stream. A silent server causes no state change,
    // so without this timer nothing would end the wait.
    pa_time_event* const deadline = pa_context_rttime_new(
        m_context, pa_rtclock_now() + static_cast<pa_usec_t>(limit.count()) * PA_USEC_PER_MSEC,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
            auto* recorder = static_cast<MonitorRecorder*>(self);
            recorder->m_timedOut = true;
            pa_threaded_mainloop_signal(recorder->m_loop, 0);
        },
        this);
    // Every failure after the timer is made is thrown through here, as close() knows nothing of
    // the timer.
    const auto giveUp = [&](const std::string& why) {
        api->time_free(deadline);
        return failed(why);
    };
    // Until `ready()`, a failure, or the deadline.
    const auto await = [&](auto ready, auto failed) {
        // Readiness is tested first, so an answer that arrives together with the deadline still
        // counts. The wait gives up the loop's lock while it sleeps, which lets the callbacks run,
        // and holds it again on return.
        while (!ready()) {
            if (failed())
                throw giveUp(pa_strerror(pa_context_errno(m_context)));
            if (m_timedOut)
                throw giveUp("the server did not answer");
            pa_threaded_mainloop_wait(m_loop);
        }
    };
    // Set before connecting, so that no change of state goes unnoticed.
    pa_context_set_state_callback(m_context, signal, m_loop);
    // Without autospawn, a missing server is an error instead of a reason to start one.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        throw giveUp(pa_strerror(pa_context_errno(m_context)));
    await([&] { return pa_context_get_state(m_context) == PA_CONTEXT_READY; },
          [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)); });

    // One channel of the monitor, not a mix of both: a mix is louder by 3 dB
    // on some servers.
    const pa_sample_spec spec{PA_SAMPLE_S16NE, Rate, 1};
    pa_channel_map left;
    pa_channel_map_init_mono(&left);
    left.map[0] = PA_CHANNEL_POSITION_FRONT_LEFT;
    pa_buffer_attr attributes;
    // All bits set leaves the buffer's maximum to the server. The fragment size is in bytes: 44
    // frames make 88.
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(m_fragmentFrames * sizeof(std::int16_t));
    m_stream = pa_stream_new(m_context, "monitor", &spec, &left);
    if (!m_stream)
        throw giveUp(pa_strerror(pa_context_errno(m_context)));
    pa_stream_set_state_callback(m_stream, signal, m_loop);
    pa_stream_set_read_callback(
        m_stream, [](pa_stream*, std::size_t, void* self) { static_cast<MonitorRecorder*>(self)->takeIn(); }, this);
    // The flags a simple recording client asks for: the sink then renders in
    // blocks of the fragment's length, as under a desktop's recorder.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_ADJUST_LATENCY
                                                      | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_record(m_stream, source, &attributes, flags) < 0)
        throw giveUp(pa_strerror(pa_context_errno(m_context)));
    await([&] { return pa_stream_get_state(m_stream) == PA_STREAM_READY; },
          [&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)); });
    // Once connected, the timer must not fire later for a recording that is running well.
    api->time_free(deadline);
}

// On the loop thread, as each fragment comes in. A hole in the recording
// (none is expected) is kept as silence, so that every later sample keeps
// its place.
void MonitorRecorder::takeIn()
{
    // One callback may stand for several fragments, so it reads until none is left.
    while (pa_stream_readable_size(m_stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        // Zero bytes means an empty buffer, with nothing to drop. A hole has a length but no data,
        // and must be dropped like any other fragment.
        if (pa_stream_peek(m_stream, &data, &bytes) < 0 || bytes == 0)
            return;
        // Taken before the mutex, so that a reader copying samples does not make the fragment look
        // late.
        const Clock::time_point arrival = Clock::now();
        const std::size_t frames = bytes / sizeof(std::int16_t);
        {
            const std::lock_guard lock(m_mutex);
            const std::size_t first = m_samples.size();
            if (data) {
                const auto* samples = static_cast<const std::int16_t*>(data);
                m_samples.insert(m_samples.end(), samples, samples + frames);
            } else {
                m_samples.resize(first + frames);
            }
            // Fragments follow each other without gaps, in rising order of index; arrivalOf()
            // searches them on that understanding. Adding them under the same lock as their
            // samples keeps the two in step for readers.
            m_fragments.push_back({arrival, first, m_samples.size()});
        }
        pa_stream_drop(m_stream);
    }
}

// Nothing here waits for the server: the loop thread only ever waits on
// its sockets, and stopping it ends that wait.
void MonitorRecorder::close()
{
    if (!m_loop)
        return;
    pa_threaded_mainloop_lock(m_loop);
    if (m_stream) {
        // The callbacks go first, as disconnecting changes the state and would call them again.
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    pa_threaded_mainloop_unlock(m_loop);
    // Stopping joins the loop thread, so it must come after the unlock.
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
}

MonitorRecorder::Take MonitorRecorder::since(Clock::time_point from) const
{
    const std::lock_guard lock(m_mutex);
    Clock::time_point origin = Clock::time_point::max();
    std::vector<Clock::duration> blockGaps;
    Clock::time_point later = Clock::time_point::max();
    // From the newest fragment back, leaving out those that arrived at `from` or later. It covers
    // the last 300 ms, or more if two gaps have not been found by then.
    for (auto fragment = m_fragments.rbegin(); fragment != m_fragments.rend(); ++fragment) {
        if (fragment->arrival >= from)
            continue;
        // At a long cycle of the server's graph a burst comes less often
        // than that: the reading takes as many as it needs for two gaps.
        if (fragment->arrival < from - AnchorTime && blockGaps.size() >= 2)
            break;
        // Each fragment gives a guess at when sample 0 came: one ending at sample 4410 that
        // arrived at 10.1 s says 10.0 s. Delays only make a guess later, so the earliest is kept.
        origin = std::min(origin, fragment->arrival - secondsOf(fragment->end));
        // Arrivals at 5.0, 5.1, 10.0 and 10.1 ms give one gap, 4.9 ms; the steps of 0.1 ms lie
        // within a burst.
        if (later != Clock::time_point::max() && later - fragment->arrival > SameBlock)
            blockGaps.push_back(later - fragment->arrival);
        later = fragment->arrival;
    }
    // A single burst is not enough either, since it has no gap to tell the block's length.
    if (origin == Clock::time_point::max() || blockGaps.empty())
        throw std::logic_error("nothing recorded before the take");
    // The sink counts a block it has rendered as its latency: the block's
    // last sample is heard a block after the block reached the monitor.
    std::nth_element(blockGaps.begin(), blockGaps.begin() + static_cast<std::ptrdiff_t>(blockGaps.size() / 2),
                     blockGaps.end());
    // The median gap, so that one late burst does not stretch the block.
    origin += blockGaps[blockGaps.size() / 2];
    const double offset = std::chrono::duration<double>(from - origin).count() * Rate;
    // Clamped before the conversion, as a negative double has no valid unsigned value. A `from`
    // before the recording starts at sample 0; one beyond its end gives an empty take.
    const auto first = static_cast<std::size_t>(std::clamp(offset, 0.0, static_cast<double>(m_samples.size())));
    Take take;
    take.samples.assign(m_samples.begin() + static_cast<std::ptrdiff_t>(first), m_samples.end());
    // The time of the sample itself, which is up to one sample earlier than `from` because the
    // index was cut down.
    take.start = origin + secondsOf(first);
    take.first = first;
    return take;
}

std::size_t MonitorRecorder::recorded() const
{
    const std::lock_guard lock(m_mutex);
    return m_samples.size();
}

std::vector<std::int16_t> MonitorRecorder::samplesFrom(std::size_t first) const
{
    const std::lock_guard lock(m_mutex);
    // A `first` past the end gives an empty vector.
    return {m_samples.begin() + static_cast<std::ptrdiff_t>(std::min(first, m_samples.size())), m_samples.end()};
}

MonitorRecorder::Clock::time_point MonitorRecorder::arrivalOf(std::size_t sample) const
{
    const std::lock_guard lock(m_mutex);
    // Finds the first fragment that begins after the sample; the one before it holds the sample.
    // With fragments beginning at 0, 44 and 88, sample 50 leads to 88 and so to the one at 44.
    const auto after =
        std::upper_bound(m_fragments.begin(), m_fragments.end(), sample,
                         [](std::size_t index, const Fragment& fragment) { return index < fragment.first; });
    if (after == m_fragments.begin())
        throw std::logic_error("sample not recorded");
    return std::prev(after)->arrival;
}

// The index counts from the start of this take, not of the whole recording.
MonitorRecorder::Clock::time_point MonitorRecorder::Take::timeOf(std::size_t index) const
{
    return start + secondsOf(index);
}

std::size_t firstAbove(const std::vector<std::int16_t>& samples, std::size_t from, int threshold)
{
    for (std::size_t i = from; i < samples.size(); ++i)
        if (std::abs(samples[i]) >= threshold)
            return i;
    return samples.size();
}

std::size_t endAbove(const std::vector<std::int16_t>& samples, int threshold)
{
    // i stays one past the sample tested, so the unsigned counter can end at 0 without wrapping.
    for (std::size_t i = samples.size(); i > 0; --i)
        if (std::abs(samples[i - 1]) >= threshold)
            return i;
    return 0;
}

double frequencyOf(const std::vector<std::int16_t>& samples, std::size_t begin, std::size_t end, int rate)
{
    std::size_t first = 0;
    std::size_t last = 0;
    int crossings = 0;
    for (std::size_t i = begin + 1; i < end; ++i) {
        // Zero counts with the positive side, so a wave that touches 0 on its way up is counted
        // once.
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    // n crossings enclose n - 1 periods: 101 crossings over 10000 samples at 44100 give 100 *
    // 44100 / 10000 = 441 Hz.
    return (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first);
}
