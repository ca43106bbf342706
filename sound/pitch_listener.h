#pragma once

#include "steady_note.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

// What listening made of a stretch of the microphone's sound.
struct ListeningReport {
    double levelDb = -120;          // the loudest frame, for the level meter
    std::vector<HeardPitch> heard;  // steady notes completed in it
    bool silentDevice = false;      // only digital zeros so far
    double seconds = 0;             // of sound analysed since listening began
};

// The microphone's sound to notes: aubio's YIN detector (its FFT form,
// "yinfast": "yinfft" reports no confidence in aubio 0.4.9) on 2048
// samples (46 ms at 44.1 kHz: two periods of C2, the lowest note heard) and
// on the last 1024 of them, every 256 samples (5.8 ms, the step in which an
// answer can come); trustedReading() chooses between the two windows, then
// the steadiness rule judges. Runs wherever the samples arrive; keeps no
// sound beyond its analysis window.
//
// Two notes at once have a common period, which YIN finds: a fifth G3 + D4
// repeats at G2. A played note has energy at its fundamental; that common
// period has none. So a pitch whose fundamental lies more than
// `MissingFundamentalDb` under its strongest harmonic is no note (a violin's
// lowest fundamental lies 10 to 20 dB under its strongest harmonic).
class PitchListener {
public:
    static constexpr int WindowSize = 2048;
    static constexpr int ShortWindowSize = 1024;
    static constexpr int HopSize = 256;
    static constexpr double MissingFundamentalDb = 30;

    explicit PitchListener(int sampleRate, SteadinessRule rule = {});
    ~PitchListener();
    PitchListener(const PitchListener&) = delete;
    PitchListener& operator=(const PitchListener&) = delete;

    ListeningReport feed(std::span<const float> samples);

    // Listening begins anew: the room is measured again from the next sample.
    void restart();

    int sampleRate() const { return m_sampleRate; }

private:
    // One aubio detector and the Hann window of its length, for the
    // fundamental's check.
    struct Yin;
    PitchReading readingOf(Yin& yin, std::span<const float> hop) const;
    bool fundamentalPresent(double frequencyHz, const Yin& yin) const;

    int m_sampleRate;
    std::unique_ptr<Yin> m_long;
    std::unique_ptr<Yin> m_short;
    std::vector<float> m_pending;  // samples short of a hop
    std::vector<float> m_window;   // the last WindowSize samples, oldest first
    long m_hops = 0;
    SteadyNoteDetector m_detector;
};
