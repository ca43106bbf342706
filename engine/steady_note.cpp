#include "steady_note.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

double centsOf(double frequencyHz)
{
    return 1200.0 * std::log2(frequencyHz / 440.0);
}

// The middle frame's pitch: vibrato and a frame caught on the bow's change
// move it least.
double medianFrequency(const std::deque<PitchFrame>& run)
{
    std::vector<double> frequencies;
    frequencies.reserve(run.size());
    for (const PitchFrame& frame : run)
        frequencies.push_back(frame.frequencyHz);
    const auto middle = frequencies.begin() + static_cast<std::ptrdiff_t>(frequencies.size() / 2);
    std::nth_element(frequencies.begin(), middle, frequencies.end());
    if (frequencies.size() % 2 == 1)
        return *middle;
    const double below = *std::max_element(frequencies.begin(), middle);
    return std::sqrt(below * *middle);
}

}  // namespace

PitchReading trustedReading(const PitchReading& longWindow, const PitchReading& shortWindow, const SteadinessRule& rule)
{
    const bool shortTrusted = shortWindow.confidence >= rule.minConfidence && shortWindow.frequencyHz >= rule.highFromHz
                           && shortWindow.frequencyHz <= rule.highestHz;
    return shortTrusted ? shortWindow : longWindow;
}

SteadyNoteDetector::SteadyNoteDetector(SteadinessRule rule)
    : m_rule(rule)
{
}

void SteadyNoteDetector::restart()
{
    *this = SteadyNoteDetector(m_rule);
}

bool SteadyNoteDetector::deliversSilence() const
{
    return m_startTime >= 0 && m_loudestDb < m_rule.silenceDb && m_lastTime - m_startTime >= m_rule.silentDeviceSeconds;
}

std::optional<HeardPitch> SteadyNoteDetector::feed(const PitchFrame& frame)
{
    if (m_startTime < 0)
        m_startTime = frame.time;
    m_lastTime = frame.time;
    m_loudestDb = std::max(m_loudestDb, frame.levelDb);
    const bool loud = frame.levelDb >= m_thresholdDb;

    switch (m_state) {
    case State::Calibrating:
        m_noiseDb = std::max(m_noiseDb, frame.levelDb);
        if (frame.time - m_startTime >= m_rule.calibrationSeconds) {
            m_thresholdDb = std::clamp(m_noiseDb + m_rule.marginDb, m_rule.floorDb, m_rule.ceilingDb);
            m_state = State::WaitingForQuiet;
        }
        return std::nullopt;
    case State::WaitingForQuiet:
    case State::Sounding:
        if (!loud) {
            m_state = State::Quiet;
            m_run.clear();
            m_lastHeardClass.reset();
            return std::nullopt;
        }
        return m_state == State::Sounding ? followPitch(frame) : std::nullopt;
    case State::Quiet:
        if (!loud)
            return std::nullopt;
        m_state = State::Sounding;
        m_onsetTime = frame.time;
        return followPitch(frame);
    }
    return std::nullopt;
}

bool SteadyNoteDetector::voiced(const PitchFrame& frame) const
{
    return frame.confidence >= m_rule.minConfidence && frame.frequencyHz >= m_rule.lowestHz
        && frame.frequencyHz <= m_rule.highestHz;
}

// A syllable dies away within the window, and the next may carry on at the
// same pitch; a note held is held (the run's first frames, in the bow's
// attack, may be quieter). A run that fades starts afresh, as after a jump.
bool SteadyNoteDetector::fading(double now) const
{
    double loudest = -1000, lately = -1000;
    for (const PitchFrame& frame : m_run) {
        loudest = std::max(loudest, frame.levelDb);
        if (frame.time > now - m_rule.fadeSeconds)
            lately = std::max(lately, frame.levelDb);
    }
    return loudest - lately > m_rule.fadeDb;
}

std::optional<HeardPitch> SteadyNoteDetector::followPitch(const PitchFrame& frame)
{
    if (!voiced(frame)) {
        m_run.clear();
        return std::nullopt;
    }
    // The run slides: a frame too far from the oldest ones drops them, so
    // that a pitch that settles after a slide is heard as soon as it holds.
    const double cents = centsOf(frame.frequencyHz);
    m_run.push_back(frame);
    const auto tooFar = [&](const PitchFrame& old) {
        return std::abs(centsOf(old.frequencyHz) - cents) > m_rule.spreadCents;
    };
    while (std::any_of(m_run.begin(), m_run.end(), tooFar))
        m_run.pop_front();
    double window = frame.frequencyHz >= m_rule.highFromHz ? m_rule.highSteadySeconds : m_rule.steadySeconds;
    // A pitch that settles only well after the onset, within one sound, is
    // a voice's vowel more often than a bow's note: it must hold longer.
    if (m_run.front().time - m_onsetTime > m_rule.onsetReachSeconds)
        window = std::max(window, m_rule.lateSteadySeconds);
    if (fading(frame.time)) {
        m_run.clear();
        return std::nullopt;
    }
    if (frame.time - m_run.front().time < window)
        return std::nullopt;

    const HeardPitch pitch = heardPitchOf(medianFrequency(m_run));
    if (m_lastHeardClass == pitch.pitchClass)
        return std::nullopt;
    m_lastHeardClass = pitch.pitchClass;
    return pitch;
}
