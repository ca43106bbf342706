/*
 * Cuts incoming samples into hops of 256 and turns each full hop into one pitch frame for the
 * steadiness detector. feed() slides the hop into m_window, then two aubio detectors read it, and
 * fundamentalPresent() checks each pitch against that same window. Leftover samples, window, hop
 * count and detector state carry over between calls, so samples must arrive in order, but how they
 * are split into calls does not matter to the frames.
 */
#include "pitch_listener.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

struct PitchListener::Yin {
    int size;
    aubio_pitch_t* pitch = nullptr;
    fvec_t* input = nullptr;
    fvec_t* output = nullptr;
    std::vector<float> hann;

    Yin(int size, int sampleRate)
        : size(size)
        , pitch(new_aubio_pitch("yinfast", static_cast<uint_t>(size), HopSize, static_cast<uint_t>(sampleRate)))
        , input(new_fvec(HopSize))
        , output(new_fvec(1))
    {
        // The destructor does not run when a constructor throws, so whatever was allocated must be
        // released here first.
        if (!pitch || !input || !output) {
            free();
            throw std::bad_alloc();
        }
        aubio_pitch_set_unit(pitch, "Hz");
        // Quiet frames are the steadiness rule's to judge against the room.
        aubio_pitch_set_silence(pitch, -120);
        for (int i = 0; i < size; ++i)
            hann.push_back(float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / size)));
    }
    ~Yin() { free(); }
    Yin(const Yin&) = delete;
    Yin& operator=(const Yin&) = delete;

private:
    void free()
    {
        if (output)
            del_fvec(output);
        if (input)
            del_fvec(input);
        if (pitch)
            del_aubio_pitch(pitch);
        output = input = nullptr;
        pitch = nullptr;
    }
};

PitchListener::PitchListener(int sampleRate, SteadinessRule rule)
    : m_sampleRate(sampleRate)
    , m_long(std::make_unique<Yin>(WindowSize, sampleRate))
    , m_short(std::make_unique<Yin>(ShortWindowSize, sampleRate))
    , m_detector(rule)
{
    m_pending.reserve(HopSize);
    // Starts as zeros, so the window holds only real samples after 8 hops (2048 / 256).
    m_window.assign(WindowSize, 0.0f);
}

// Defined here because unique_ptr can delete a Yin only where the type is complete.
PitchListener::~PitchListener() = default;

void PitchListener::restart()
{
    m_detector.restart();
    // Frame times and report.seconds count from this point again.
    m_hops = 0;
}

ListeningReport PitchListener::feed(std::span<const float> samples)
{
    ListeningReport report;
    while (!samples.empty()) {
        // With 200 samples pending and 100 arriving, 56 complete the hop and the other 44 wait in
        // m_pending for the next call.
        const std::size_t take = std::min(samples.size(), std::size_t{HopSize} - m_pending.size());
        m_pending.insert(m_pending.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(take));
        samples = samples.subspan(take);
        if (m_pending.size() < std::size_t{HopSize})
            break;

        double energy = 0;
        for (const float sample : m_pending)
            energy += double(sample) * sample;
        // The window must move on before the readings, since fundamentalPresent() looks at
        // m_window and has to see the hop that aubio is given.
        std::copy(m_window.begin() + HopSize, m_window.end(), m_window.begin());
        std::copy(m_pending.begin(), m_pending.end(), m_window.end() - HopSize);
        const PitchReading longReading = readingOf(*m_long, m_pending);
        const PitchReading shortReading = readingOf(*m_short, m_pending);
        m_pending.clear();
        ++m_hops;

        const PitchReading reading = trustedReading(longReading, shortReading, m_detector.rule());
        PitchFrame frame;
        frame.time = double(m_hops * HopSize) / m_sampleRate;
        frame.frequencyHz = reading.frequencyHz;
        frame.confidence = reading.confidence;
        // Mean square in decibels: a constant 0.1 gives 0.01, so -20 dB. A hop of pure zeros would
        // give log10(0), hence the -1000, which leaves the report at its -120 floor.
        frame.levelDb = energy > 0 ? 10 * std::log10(energy / HopSize) : -1000;
        report.levelDb = std::max(report.levelDb, frame.levelDb);
        if (const auto heard = m_detector.feed(frame))
            report.heard.push_back(*heard);
    }
    report.silentDevice = m_detector.deliversSilence();
    report.seconds = double(m_hops * HopSize) / m_sampleRate;
    return report;
}

// One detector's reading of the hop just added to the window; a pitch
// without its fundamental is no reading.
PitchReading PitchListener::readingOf(Yin& yin, std::span<const float> hop) const
{
    std::copy(hop.begin(), hop.end(), yin.input->data);
    aubio_pitch_do(yin.pitch, yin.input, yin.output);
    PitchReading reading{yin.output->data[0], aubio_pitch_get_confidence(yin.pitch)};
    // Zero confidence marks the rejected pitch; the frequency itself stays in the reading.
    if (reading.confidence > 0 && reading.frequencyHz > 0 && !fundamentalPresent(reading.frequencyHz, yin))
        reading.confidence = 0;
    return reading;
}

// Goertzel's single-frequency DFT over the detector's own span of the
// window, Hann-windowed, at the pitch and its first harmonics.
bool PitchListener::fundamentalPresent(double frequencyHz, const Yin& yin) const
{
    // The short detector checks only the newest 1024 samples, the long one all 2048, to match the
    // length of its `hann`.
    const std::span<const float> window = std::span(m_window).last(static_cast<std::size_t>(yin.size));
    const auto powerAt = [&](double hz) {
        const double w = 2 * std::numbers::pi * hz / m_sampleRate;
        const double coefficient = 2 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (std::size_t i = 0; i < window.size(); ++i) {
            const double s0 = window[i] * yin.hann[i] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    };
    const double fundamental = powerAt(frequencyHz);
    double strongest = fundamental;
    // Stays below the Nyquist frequency: at 44100 Hz the limit is 19845 Hz, so a 3000 Hz pitch is
    // compared up to n = 6 (18000 Hz).
    for (int n = 2; n <= 8 && n * frequencyHz < 0.45 * m_sampleRate; ++n)
        strongest = std::max(strongest, powerAt(n * frequencyHz));
    // A fundamental with 1/100 of the strongest power lies at -20 dB and passes; with 1/10000, at
    // -40 dB, it fails. The tiny term keeps log10 from zero.
    return 10 * std::log10(fundamental / strongest + 1e-30) > -MissingFundamentalDb;
}
