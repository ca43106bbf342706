#pragma once

#include <pulse/context.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

// Records what a PulseAudio sink plays, from the left channel of its monitor
// source, as 16-bit samples, and tells when each sample was heard, to about half a
// millisecond. Its short fragments (1 ms unless told) keep the sink rendering
// in short blocks; let it run for more than two seconds before timing
// anything, or the sink is still rendering far ahead. A server that stops
// answering holds neither its start nor its end for long: the recording
// just stops growing.
class MonitorRecorder {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int Rate = 44100;

    // Throws std::runtime_error when the source cannot be recorded, or when
    // the server has not answered within `limit`.
    explicit MonitorRecorder(const char* source, std::chrono::milliseconds fragment = std::chrono::milliseconds(1),
                             std::chrono::milliseconds limit = std::chrono::seconds(10));
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    struct Take {
        std::vector<std::int16_t> samples;
        Clock::time_point start;  // when samples[0] was heard
        std::size_t first = 0;    // the index of samples[0] in the whole recording

        Clock::time_point timeOf(std::size_t index) const;
    };

    // Everything heard from `from` on, up to now.
    Take since(Clock::time_point from) const;

    // How many samples have come in so far. Every one of them was played
    // before this call: a sound asked for after it lies beyond them.
    std::size_t recorded() const;

    // The samples of the whole recording from `first` on, up to now.
    std::vector<std::int16_t> samplesFrom(std::size_t first) const;

    // When the fragment holding a sample of the whole recording came in: a
    // coarser time than Take::timeOf, but one that the sink's rendering ahead
    // cannot move before the sample existed.
    Clock::time_point arrivalOf(std::size_t sample) const;

private:
    void connect(const char* source, std::chrono::milliseconds limit);
    void takeIn();
    void close();

    std::size_t m_fragmentFrames = 0;
    // The server is spoken to on a loop thread of its own, so that no call
    // of the test's waits on an answer that may never come.
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    bool m_timedOut = false;
    mutable std::mutex m_mutex;
    std::vector<std::int16_t> m_samples;
    // The sink renders a block at a time, a block ahead, and hands it to
    // its monitor as it renders it: its first sample is heard then, its last
    // a block later. So the earliest arrival, less the samples up to the
    // fragment's end, plus a block (the time between the bursts in which
    // fragments come in), tells when sample 0 was heard. Rewinds shift that
    // by a millisecond now and then, so each take reads it from the
    // fragments that came just before.
    struct Fragment {
        Clock::time_point arrival;
        std::size_t first;
        std::size_t end;
    };
    std::vector<Fragment> m_fragments;
};

// The first sample from `from` on with |sample| >= threshold; samples.size()
// when there is none.
std::size_t firstAbove(const std::vector<std::int16_t>& samples, std::size_t from, int threshold);

// One past the last sample with |sample| >= threshold; 0 when there is none.
std::size_t endAbove(const std::vector<std::int16_t>& samples, int threshold);

// The frequency of a steady tone in samples[begin, end), by upward zero crossings.
double frequencyOf(const std::vector<std::int16_t>& samples, std::size_t begin, std::size_t end, int rate);
