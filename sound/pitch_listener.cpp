#include "pitch_listener.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

struct PitchListener::Aubio {
    aubio_pitch_t* pitch = nullptr;
    fvec_t* input = nullptr;
    fvec_t* output = nullptr;

    explicit Aubio(int sampleRate)
        : pitch(new_aubio_pitch("yinfast", WindowSize, HopSize, static_cast<uint_t>(sampleRate)))
        , input(new_fvec(HopSize))
        , output(new_fvec(1))
    {
        if (!pitch || !input || !output)
            throw std::bad_alloc();
        aubio_pitch_set_unit(pitch, "Hz");
        // Quiet frames are the steadiness rule's to judge against the room.
        aubio_pitch_set_silence(pitch, -120);
    }
    ~Aubio()
    {
        if (output)
            del_fvec(output);
        if (input)
            del_fvec(input);
        if (pitch)
            del_aubio_pitch(pitch);
    }
};

PitchListener::PitchListener(int sampleRate, SteadinessRule rule)
    : m_sampleRate(sampleRate)
    , m_aubio(std::make_unique<Aubio>(sampleRate))
    , m_detector(rule)
{
    m_pending.reserve(HopSize);
    m_window.assign(WindowSize, 0.0f);
    for (int i = 0; i < WindowSize; ++i)
        m_hann.push_back(float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / WindowSize)));
}

PitchListener::~PitchListener() = default;

void PitchListener::restart()
{
    m_detector.restart();
    m_hops = 0;
}

ListeningReport PitchListener::feed(std::span<const float> samples)
{
    ListeningReport report;
    while (!samples.empty()) {
        const std::size_t take = std::min(samples.size(), std::size_t{HopSize} - m_pending.size());
        m_pending.insert(m_pending.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(take));
        samples = samples.subspan(take);
        if (m_pending.size() < std::size_t{HopSize})
            break;

        double energy = 0;
        for (std::size_t i = 0; i < std::size_t{HopSize}; ++i) {
            m_aubio->input->data[i] = m_pending[i];
            energy += double(m_pending[i]) * m_pending[i];
        }
        std::copy(m_window.begin() + HopSize, m_window.end(), m_window.begin());
        std::copy(m_pending.begin(), m_pending.end(), m_window.end() - HopSize);
        m_pending.clear();
        aubio_pitch_do(m_aubio->pitch, m_aubio->input, m_aubio->output);
        ++m_hops;

        PitchFrame frame;
        frame.time = double(m_hops * HopSize) / m_sampleRate;
        frame.frequencyHz = m_aubio->output->data[0];
        frame.confidence = aubio_pitch_get_confidence(m_aubio->pitch);
        if (frame.confidence > 0 && frame.frequencyHz > 0 && !fundamentalPresent(frame.frequencyHz))
            frame.confidence = 0;
        frame.levelDb = energy > 0 ? 10 * std::log10(energy / HopSize) : -1000;
        report.levelDb = std::max(report.levelDb, frame.levelDb);
        if (const auto heard = m_detector.feed(frame))
            report.heard.push_back(*heard);
    }
    report.silentDevice = m_detector.deliversSilence();
    report.seconds = double(m_hops * HopSize) / m_sampleRate;
    return report;
}

// Goertzel's single-frequency DFT over the Hann-windowed analysis window, at
// the pitch and its first harmonics.
bool PitchListener::fundamentalPresent(double frequencyHz) const
{
    const auto powerAt = [this](double hz) {
        const double w = 2 * std::numbers::pi * hz / m_sampleRate;
        const double coefficient = 2 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (std::size_t i = 0; i < m_window.size(); ++i) {
            const double s0 = m_window[i] * m_hann[i] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    };
    const double fundamental = powerAt(frequencyHz);
    double strongest = fundamental;
    for (int n = 2; n <= 8 && n * frequencyHz < 0.45 * m_sampleRate; ++n)
        strongest = std::max(strongest, powerAt(n * frequencyHz));
    return 10 * std::log10(fundamental / strongest + 1e-30) > -MissingFundamentalDb;
}
