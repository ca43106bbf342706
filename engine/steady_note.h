#pragma once

#include "heard_pitch.h"

#include <deque>
#include <optional>

// One analysis frame of the microphone: what the pitch detector made of the
// last few milliseconds, and how loud they were.
struct PitchFrame {
    double time = 0;         // seconds since listening began
    double frequencyHz = 0;  // 0 where the detector found no pitch
    double confidence = 0;   // 0 to 1
    double levelDb = -120;   // RMS of the frame, dB below full scale
};

// What one analysis window made of the sound at one moment.
struct PitchReading {
    double frequencyHz = 0;  // 0 where the detector found no pitch
    double confidence = 0;   // 0 to 1
};

// When a sound counts as a note played on purpose.
//
// The room is measured first: the loudest frame of the first
// `calibrationSeconds` plus `marginDb` is the level a note must reach (never
// below `floorDb`, where a quiet sound card's own hiss lies, and never above
// `ceilingDb`, so that a player who bows while the room is measured is heard
// at the next note's opening). A note then needs an onset (the level rises
// from below that threshold) and a pitch held: frames of confidence at least
// `minConfidence`, within `spreadCents` of each other, for `steadySeconds`.
//
// The window trades speed against false answers. 70 ms is about the shortest
// a bowed note speaks in, and long enough that a glissando or a voice's
// gliding intonation moves more than the spread; the spread lets through a
// violinist's vibrato (±20 cents at 5–6 Hz moves at most about 40 cents in
// 70 ms), not a slide. A steady note of another class after one heard, in the
// same bow, is heard too: a player who lands on Si and slides to La answers La.
// The confidence is YIN's (one minus its dip): every bowed note of the
// corpus, clean or 20 dB above room noise, passes at 0.95; a voice's vowel,
// whose pitch glides within a syllable, rarely holds it (French sentences spoken by
// espeak-ng gave 14 answers in 77 s at 0.85, 3 at 0.9, none at 0.95).
//
// From C4 up (`highFromHz`, C4 played 40 cents flat) a note is read through
// the short window and needs only `highSteadySeconds`: that is the violin's
// range above its G string's first notes, and above a speaking voice's
// pitch, a man's (100 to 180 Hz) and mostly a woman's (180 to 250 Hz), whose
// held vowels are what answers falsely. Measured over tools/corpus and the
// sentences spoken by espeak-ng in its man's voice ("fr") and a woman's
// ("fr+f3", by hand), the median from the bow to the answer in the record
// stream's 25 ms blocks for notes from G3 up, and the speech answers a minute:
//   one 2048-sample window, 70 ms everywhere        145 ms, man 0,    woman 0.8
//   the same, 60 ms everywhere                      121 ms, man 0.8
//   the same, 50 ms everywhere                      120 ms, man 5.4
//   + the 1024-sample window from G3, 70 ms         121 ms, man 0,    woman 10
//   + the 1024-sample window from G3, 50 ms there    96 ms, man 0,    woman 26
//   + the 1024-sample window from C4, 50 ms there    96 ms, man 0,    woman 0.8
// The last is the rule: two more women's voices ("fr+f2", "fr+f4") answer 2.3
// and 1.5 times a minute under it, as under the first. Demanding more of the
// short window from G3 instead (confidence 0.98, or the long window agreeing
// for its last 30 ms) left the woman's voice at 4 to 7 a minute. The notes
// from G3 to B3 answer as fast as before, no faster.
struct SteadinessRule {
    double calibrationSeconds = 0.2;
    double marginDb = 10;
    double floorDb = -60;
    double ceilingDb = -30;
    double minConfidence = 0.95;
    double steadySeconds = 0.07;
    // From C4 at −40 cents up, the notes the short analysis window reads
    // (see trustedReading()) need only this long held.
    double highFromHz = 255;
    double highSteadySeconds = 0.05;
    double spreadCents = 45;
    // Octaves 2 to 6 with their margins: a violin, a cello, a voice.
    double lowestHz = 60;
    double highestHz = 2100;
    // A device that gives only digital zeros this long is taken as silent:
    // a microphone, even in a silent room, gives its own noise.
    double silentDeviceSeconds = 3.0;
    double silenceDb = -100;
};

// The listener reads each moment through two windows: a long one, which
// holds two periods of the lowest note heard (C2), and a short one of half
// its length. A note's first confident reading comes when its window is
// almost full of it, so the short window hears a note about a short window's
// length sooner (23 ms at 44.1 kHz). Its reading is taken when it is
// confident and its pitch lies from `highFromHz` up (under C4 the long
// window's stricter hearing keeps a voice out; see SteadinessRule);
// otherwise the long window's reading stands.
PitchReading trustedReading(const PitchReading& longWindow, const PitchReading& shortWindow,
                            const SteadinessRule& rule = {});

class SteadyNoteDetector {
public:
    enum class State {
        Calibrating,      // measuring the room
        WaitingForQuiet,  // a sound that began before listening is no onset
        Quiet,            // below the threshold: the next rise is an onset
        Sounding,         // after an onset: looking for a steady pitch
    };

    explicit SteadyNoteDetector(SteadinessRule rule = {});

    // Returns the note when this frame completes a steady one.
    std::optional<HeardPitch> feed(const PitchFrame& frame);

    // Listening begins anew: the room is measured again.
    void restart();

    State state() const { return m_state; }
    const SteadinessRule& rule() const { return m_rule; }
    double thresholdDb() const { return m_thresholdDb; }
    // Only digital zeros since listening began, for a while: a muted or
    // absent microphone rather than a quiet room.
    bool deliversSilence() const;

private:
    bool voiced(const PitchFrame& frame) const;
    std::optional<HeardPitch> followPitch(const PitchFrame& frame);

    SteadinessRule m_rule;
    State m_state = State::Calibrating;
    double m_startTime = -1;
    double m_lastTime = 0;
    double m_loudestDb = -1000;
    double m_noiseDb = -1000;
    double m_thresholdDb = 0;
    std::deque<PitchFrame> m_run;  // the steady frames so far, oldest first
    std::optional<int> m_lastHeardClass;
};
