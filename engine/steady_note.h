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
// The last is the rule for the window; two more women's voices ("fr+f2",
// "fr+f4") answered 2.3 and 1.5 times a minute under it, as under the first.
//
// Their answers were vowels of 170 to 215 Hz (Mi3 to La3), confident (0.96
// to 0.999, as a bow), as loud as a bow (−12 to −28 dB), their pitch within
// a few cents for the 70 ms: neither the confidence, the level nor a limit on
// the drift (a vibrato moves up to 700 cents a second, as fast as these
// vowels) told them from a note. Two things did. A bowed note of the corpus
// is steady 12 to 64 ms after its onset, and most of those vowels 90 ms to
// 2 s after theirs, inside a word or a sentence that never fell below the
// room: a pitch whose first steady frame comes more than `onsetReachSeconds`
// (80 ms) after the onset must hold `lateSteadySeconds` (150 ms). And a
// syllable dies away: the answer left, a Mi3 +45 cents steady right after a
// pause, fell 12 dB from its loudest frame within the window (three vowels
// of other classes 8 to 13 dB), where no corpus note fell more than 2 dB
// (its loudest frame over 20 ms, more than a period of C2): a run whose
// last `fadeSeconds` lie all more than `fadeDb` (6 dB) under its loudest
// frame starts afresh, as after a jump in pitch. Speech answers a minute in
// the corpus's three voices:
//   the window's rule alone                         man 0, fr+f2 2.3, fr+f4 1.5
//   + 150 ms held after 80 ms from the onset        man 0, fr+f2 0,   fr+f4 0.8
//   + a run that dies away 6 dB starts afresh       man 0, fr+f2 1.5, fr+f4 0
//     (without the late hold)
//   both: the rule                                  man 0, fr+f2 0,   fr+f4 0
// and under both, 0 in "fr+f1", "fr+f3" and "fr+f5" too (by hand), with one
// note of another class heard (« Entendu ») in each of "fr+f2" and "fr+f4".
// Without the fade, a late hold of 100 ms left the same answers as 150 ms
// but 10 notes heard in the 235 s instead of 6.
// Every corpus note is steady within its onset's reach and holds its level,
// so speed and accuracy are unchanged (the median from G3 up 96 ms, p95 148,
// every note named right). The cost: a player who lands on a wrong note and
// slides to the right one in the same bow waits 150 ms for it instead of 50
// or 70, and a note that dies within its window (a short pizzicato, a stroke
// let go at once) answers nothing.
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
    // A steady pitch whose first frame comes later than this after the
    // onset, in the same sound, must hold `lateSteadySeconds`.
    double onsetReachSeconds = 0.08;
    double lateSteadySeconds = 0.15;
    // A run whose last `fadeSeconds` are all more than `fadeDb` under its
    // loudest frame is dying away, not held.
    double fadeDb = 6;
    double fadeSeconds = 0.02;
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
    bool fading(double now) const;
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
    double m_onsetTime = 0;  // of the sound now Sounding
};
