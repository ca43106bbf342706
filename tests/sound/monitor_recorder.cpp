/*
 * Records one channel of a PulseAudio source on a thread of its own and ties the samples to the
 * steady flow of time. record() appends each fragment with its arrival time; since() works back
 * from those arrivals to the moment sample 0 was heard, and cuts a take from a given time on. The
 * samples and the fragment list are shared between threads, and the methods that use them hold
 * m_mutex. The free functions at the end find where a sound starts and ends, and its pitch.
 */
#include "monitor_recorder.h"

#include <pulse/error.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

constexpr auto AnchorTime = std::chrono::milliseconds(300);
// Fragments of one block come in together; the next block's, a block later.
constexpr auto SameBlock = std::chrono::microseconds(250);

MonitorRecorder::Clock::duration secondsOf(std::size_t samples)
{
    return std::chrono::duration_cast<MonitorRecorder::Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(samples) / MonitorRecorder::Rate));
}

}  // namespace

MonitorRecorder::MonitorRecorder(const char* source, std::chrono::milliseconds fragment)
    : m_fragmentFrames(static_cast<std::size_t>(Rate * fragment.count() / 1000))
{
    // One channel of the monitor, not a mix of both: a mix is louder by 3 dB
    // on some servers.
    const pa_sample_spec spec{PA_SAMPLE_S16NE, Rate, 1};
    pa_channel_map left;
    pa_channel_map_init_mono(&left);
    left.map[0] = PA_CHANNEL_POSITION_FRONT_LEFT;
    pa_buffer_attr attributes;
    // The largest 32-bit value asks the server for its default; `fragsize` below is in bytes, not
    // frames.
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(m_fragmentFrames * sizeof(std::int16_t));
    int error = 0;
    m_stream = pa_simple_new(nullptr, "ecoutel-monitor", PA_STREAM_RECORD, source, "monitor", &spec, &left,
                             &attributes, &error);
    if (!m_stream)
        throw std::runtime_error(std::string("cannot record ") + source + ": " + pa_strerror(error)
                                 + " (run under tests/media/with-pulse)");
    // Started last, since record() reads from m_stream at once.
    m_thread = std::thread([this] { record(); });
}

MonitorRecorder::~MonitorRecorder()
{
    // The order matters: the flag ends the loop, join waits for a read in progress to return, and
    // only then may the stream it uses be freed.
    m_stopping = true;
    m_thread.join();
    pa_simple_free(m_stream);
}

void MonitorRecorder::record()
{
    std::vector<std::int16_t> fragment(m_fragmentFrames);
    while (!m_stopping) {
        // Blocks until a whole fragment is there. An exception could not leave this thread for the
        // test to catch, so a failed read ends the process.
        if (pa_simple_read(m_stream, fragment.data(), fragment.size() * sizeof(std::int16_t), nullptr) < 0)
            std::abort();
        // Taken before the lock, so that waiting for a reader of the samples does not make the
        // fragment look late.
        const Clock::time_point arrival = Clock::now();
        const std::lock_guard lock(m_mutex);
        // Stores the index of the fragment's first sample, so it has to come before the insertion
        // below.
        m_fragments.push_back({arrival, m_samples.size()});
        m_samples.insert(m_samples.end(), fragment.begin(), fragment.end());
    }
}

MonitorRecorder::Take MonitorRecorder::since(Clock::time_point from) const
{
    const std::lock_guard lock(m_mutex);
    Clock::time_point origin = Clock::time_point::max();
    std::vector<Clock::duration> blockGaps;
    Clock::time_point later = Clock::time_point::max();
    // Walks from the newest fragment to the oldest; `later` is the arrival of the one that
    // followed. Fragments that came at or after `from` are left out of the estimate.
    for (auto fragment = m_fragments.rbegin(); fragment != m_fragments.rend(); ++fragment) {
        if (fragment->arrival >= from)
            continue;
        // At a long cycle of the server's graph a burst comes less often
        // than that: the reading takes as many as it needs for two gaps.
        if (fragment->arrival < from - AnchorTime && blockGaps.size() >= 2)
            break;
        // Each fragment gives a guess at when sample 0 was recorded: one that ends 2.00 s into the
        // recording and arrived at 12.03 s puts it at 10.03 s. Delays can only make a guess later,
        // so the earliest is kept.
        origin = std::min(origin, fragment->arrival - secondsOf(fragment->first + m_fragmentFrames));
        if (later != Clock::time_point::max() && later - fragment->arrival > SameBlock)
            blockGaps.push_back(later - fragment->arrival);
        later = fragment->arrival;
    }
    if (origin == Clock::time_point::max() || blockGaps.empty())
        throw std::logic_error("nothing recorded before the take");
    // The sink counts a block it has rendered as its latency: the block's
    // last sample is heard a block after the block reached the monitor.
    std::nth_element(blockGaps.begin(), blockGaps.begin() + static_cast<std::ptrdiff_t>(blockGaps.size() / 2),
                     blockGaps.end());
    // Adds the median gap, so a single late block does not shift the result. With an even count it
    // is the upper of the middle two.
    origin += blockGaps[blockGaps.size() / 2];
    const double offset = std::chrono::duration<double>(from - origin).count() * Rate;
    // A time before the recording gives the whole of it, and one past its end an empty take.
    const auto first = static_cast<std::size_t>(std::clamp(offset, 0.0, static_cast<double>(m_samples.size())));
    Take take;
    take.samples.assign(m_samples.begin() + static_cast<std::ptrdiff_t>(first), m_samples.end());
    // Worked out from `first`, not copied from `from`, since clamping and rounding down to a whole
    // sample may have moved the start.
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
    // An index past the end gives an empty result, not an invalid range.
    return {m_samples.begin() + static_cast<std::ptrdiff_t>(std::min(first, m_samples.size())), m_samples.end()};
}

MonitorRecorder::Clock::time_point MonitorRecorder::arrivalOf(std::size_t sample) const
{
    const std::lock_guard lock(m_mutex);
    // Finds the first fragment that starts after the sample; the one before it holds the sample.
    // With starts 0, 100 and 200, sample 150 leads to 200 and so to the fragment at 100.
    const auto after = std::upper_bound(m_fragments.begin(), m_fragments.end(), sample,
                                        [](std::size_t index, const Fragment& fragment) { return index < fragment.first; });
    if (after == m_fragments.begin())
        throw std::logic_error("sample not recorded");
    return std::prev(after)->arrival;
}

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

// Gives the index one past the last loud sample, so it can serve as the end of a range; 0 means no
// sample reaches the threshold.
std::size_t endAbove(const std::vector<std::int16_t>& samples, int threshold)
{
    for (std::size_t i = samples.size(); i > 0; --i)
        if (std::abs(samples[i - 1]) >= threshold)
            return i;
    return 0;
}

// Counts upward zero crossings, one per period for a simple wave. Crossings at 100, 200 and 300 at
// 44100 Hz give 2 * 44100 / 200 = 441 Hz. `end` may not exceed the number of samples.
double frequencyOf(const std::vector<std::int16_t>& samples, std::size_t begin, std::size_t end, int rate)
{
    std::size_t first = 0;
    std::size_t last = 0;
    int crossings = 0;
    for (std::size_t i = begin + 1; i < end; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    // One crossing spans no period, and `last - first` would be 0.
    if (crossings < 2)
        return 0;
    return (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first);
}
