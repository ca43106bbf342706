/*
 * Describes sounds as lists of segments, turns them into one pitch reading per hop, and checks
 * which notes SteadyNoteDetector reports and when. The detector keeps state between readings, so a
 * test feeds a fresh one in time order, or restarts it before a second stream. Most streams open
 * with 0.3 s of room noise, which sets the level a note must rise above, and a stream that opens
 * on a note expects no answer for that note. The last table tests trustedReading by itself: it
 * picks one of two readings of the same moment and needs no detector.
 */
#include "steady_note.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

// The analyser's hop: 256 samples at 44.1 kHz.
constexpr double Hop = 256.0 / 44100.0;

// A stretch of sound as the pitch detector reports it.
struct Segment {
    // Rounded up to whole hops by listen(): 0.3 s is 51.7 hops, so 52 readings are fed.
    double seconds;
    double startHz;  // 0: no pitch found
    double endHz;    // a slide when it differs from startHz
    double confidence;
    double levelDb;
    // Reached on each side of the pitch: 20 cents on 440 Hz swings up to about 445.1 Hz and down
    // to about 434.9 Hz.
    double vibratoCents = 0;  // depth, at 5.5 Hz
};

// Keeps the time of the reading that brought the answer, so that a test can measure the delay
// after the onset.
struct Heard {
    double time;
    HeardPitch pitch;
};

// Time runs on from one segment to the next but begins at 0 at each call, so a detector fed by two
// calls sees its clock go back in between.
std::vector<Heard> listen(const std::vector<Segment>& segments, SteadyNoteDetector& detector)
{
    std::vector<Heard> heard;
    double time = 0;
    for (const Segment& s : segments) {
        const double begin = time;
        // The small margin keeps the rounding errors summed up in `time` from adding a hop when a
        // segment ends on one.
        for (; time < begin + s.seconds - 1e-9; time += Hop) {
            const double t = (time - begin) / s.seconds;
            // The slide is even in pitch, not in hertz: halfway from 196 to 784 Hz it is at 196 *
            // 4^0.5 = 392 Hz, one octave up.
            double hz = s.startHz * std::pow(s.endHz / s.startHz, t);
            hz *= std::pow(2.0, s.vibratoCents * std::sin(2 * std::numbers::pi * 5.5 * (time - begin)) / 1200);
            // A segment without pitch has divided 0 by 0 above, so its NaN must be replaced before
            // the detector is fed.
            if (s.startHz == 0)
                hz = 0;
            // Most readings bring no answer; the empty optional is skipped.
            if (const auto pitch = detector.feed({time, hz, s.confidence, s.levelDb}))
                heard.push_back({time, *pitch});
        }
    }
    return heard;
}

constexpr double A4 = 440.0;
constexpr double B3 = 246.94;
constexpr double Room = -70;
constexpr double Bow = -20;

struct Scenario {
    // GoogleTest takes it as the suffix of the test's name, so it must be unique in the table and
    // hold only letters, digits and underscores.
    const char* name;
    std::vector<Segment> segments;
    // In the order heard, counting from C = 0: "9" is A, "b9" is B then A, and an empty string
    // means that nothing may be reported.
    std::string heardClasses;  // one character per note heard: its class in hex
};

class SteadyNote : public testing::TestWithParam<Scenario> {};

// Comparing the whole string catches a missing note, an extra one and a wrong class alike. Rows
// come in pairs around a limit: 60 ms of B3 gives nothing where 60 ms of A4 gives "9", because the
// lower note needs 70 ms and the higher one 50 ms.
TEST_P(SteadyNote, HearsANoteHeldAfterAnOnsetAndNothingElse)
{
    const Scenario& s = GetParam();
    SteadyNoteDetector detector;
    std::string classes;
    for (const Heard& heard : listen(s.segments, detector))
        classes += "0123456789ab"[heard.pitch.pitchClass];
    EXPECT_EQ(classes, s.heardClasses);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, SteadyNote, testing::Values(
    Scenario{"HeldLa", {{0.3, 0, 0, 0, Room}, {0.5, A4, A4, 0.97, Bow}}, "9"},
    Scenario{"HeldLaWithVibrato", {{0.3, 0, 0, 0, Room}, {0.5, A4, A4, 0.97, Bow, 20}}, "9"},
    Scenario{"TwoBows", {{0.3, 0, 0, 0, Room}, {0.3, A4, A4, 0.97, Bow}, {0.1, 0, 0, 0, Room},
                         {0.3, A4, A4, 0.97, Bow}}, "99"},
    Scenario{"SiThenSlideToLaInOneBow", {{0.3, 0, 0, 0, Room}, {0.3, B3, B3, 0.97, Bow},
                                         {0.05, B3, 220, 0.97, Bow}, {0.3, 220, 220, 0.97, Bow}}, "b9"},
    Scenario{"SoundingWhenListeningBegins", {{0.6, A4, A4, 0.97, Bow}}, ""},
    Scenario{"SoundingThenStopsAndBowsAgain", {{0.6, A4, A4, 0.97, Bow}, {0.1, 0, 0, 0, Room},
                                               {0.3, A4, A4, 0.97, Bow}}, "9"},
    Scenario{"TooShort", {{0.3, 0, 0, 0, Room}, {0.06, B3, B3, 0.97, Bow}, {0.3, 0, 0, 0, Room}}, ""},
    Scenario{"TooShortFromDo4", {{0.3, 0, 0, 0, Room}, {0.04, A4, A4, 0.97, Bow}, {0.3, 0, 0, 0, Room}}, ""},
    Scenario{"ShortButLongEnoughFromDo4", {{0.3, 0, 0, 0, Room}, {0.06, A4, A4, 0.97, Bow}, {0.3, 0, 0, 0, Room}}, "9"},
    // A pitch that settles only 140 ms into one sound, as a vowel after a
    // glide, holds 100 ms; a note whose pitch is sure 60 ms after its bow
    // holds as long and answers.
    Scenario{"SettlesLateInOneSoundHeldBriefly", {{0.3, 0, 0, 0, Room}, {0.14, 330, 200, 0.97, Bow},
                                                  {0.1, 220, 220, 0.97, Bow}, {0.3, 0, 0, 0, Room}}, ""},
    Scenario{"SureSoonAfterItsOnsetHeldBriefly", {{0.3, 0, 0, 0, Room}, {0.06, 220, 220, 0.6, Bow},
                                                  {0.1, 220, 220, 0.97, Bow}, {0.3, 0, 0, 0, Room}}, "9"},
    // A syllable dies away as its window fills; a bow's attack grows.
    Scenario{"DyingAwayWithinTheWindow", {{0.3, 0, 0, 0, Room}, {0.02, 220, 220, 0.97, -20},
                                          {0.02, 220, 220, 0.97, -24}, {0.02, 220, 220, 0.97, -28},
                                          {0.02, 220, 220, 0.97, -32}, {0.02, 220, 220, 0.97, -36},
                                          {0.3, 0, 0, 0, Room}}, ""},
    Scenario{"GrowingAsTheBowBites", {{0.3, 0, 0, 0, Room}, {0.02, A4, A4, 0.97, -40}, {0.02, A4, A4, 0.97, -30},
                                      {0.05, A4, A4, 0.97, Bow}, {0.3, 0, 0, 0, Room}}, "9"},
    Scenario{"BarelyAboveTheRoom", {{0.3, 0, 0, 0, -50}, {0.5, A4, A4, 0.97, -45}}, ""},
    Scenario{"QuietRoomQuietNote", {{0.3, 0, 0, 0, -95}, {0.5, A4, A4, 0.97, -65}}, ""},
    Scenario{"LoudRoomStillHearsAFirmBow", {{0.3, 0, 0, 0, -42}, {0.5, A4, A4, 0.97, -15}}, "9"},
    Scenario{"Unsure", {{0.3, 0, 0, 0, Room}, {0.5, A4, A4, 0.6, Bow}}, ""},
    Scenario{"Glissando", {{0.3, 0, 0, 0, Room}, {1.0, 196, 784, 0.97, Bow}}, ""},
    Scenario{"BelowTheRange", {{0.3, 0, 0, 0, Room}, {0.5, 55, 55, 0.97, Bow}}, ""},
    Scenario{"AboveTheRange", {{0.3, 0, 0, 0, Room}, {0.5, 2637, 2637, 0.97, Bow}}, ""}
), [](const testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });
// clang-format on

TEST(SteadyNote, AnswersOnceTheWindowHasHeldAndReportsItsMedianPitch)
{
    // Under C4 the window is 70 ms; from C4 up, 50 ms.
    const struct {
        // The first row is ten semitones under A4, about 246.94 Hz, which is B3; the second is A4
        // itself. They fall on either side of C4, where the window changes.
        double hz;
        double window;
        int octave;
    } rows[] = {{A4 * std::pow(2.0, -10.0 / 12), 0.07, 3}, {A4, 0.05, 4}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.octave);
        SteadyNoteDetector detector;
        // Twelve cents sharp of the exact note, about 443.06 Hz for A4, so that the cents reported
        // are checked against something other than zero.
        const double sharp = row.hz * std::pow(2.0, 12.0 / 1200);
        const auto heard = listen({{0.3, 0, 0, 0, Room}, {0.5, sharp, sharp, 0.97, Bow}}, detector);
        // An assertion rather than an expectation, since the lines below read heard[0].
        ASSERT_EQ(heard.size(), 1u);
        // The first hop of the note, computed as listen() places it: 0.3 s is 51.7 hops, so the
        // sound starts at hop 52, about 301.9 ms.
        const double onset = std::ceil(0.3 / Hop - 1e-9) * Hop;
        // The answer must come at the first hop where the window has passed, neither before nor
        // one hop later. For 50 ms that is the ninth hop after the onset, about 52.2 ms.
        EXPECT_GE(heard[0].time - onset, row.window - 1e-9);
        EXPECT_LT(heard[0].time - onset, row.window + Hop);
        EXPECT_EQ(heard[0].pitch.octave, row.octave);
        EXPECT_NEAR(heard[0].pitch.cents, 12.0, 1e-6);
    }
}

TEST(SteadyNote, MeasuresTheRoomAgainOnRestart)
{
    SteadyNoteDetector detector;
    listen({{0.3, 0, 0, 0, -25}}, detector);
    // The 10 dB margin checked at the end of this test would give -15 here; the expected -30 pins
    // an upper limit on the threshold in a loud room.
    EXPECT_DOUBLE_EQ(detector.thresholdDb(), -30);
    detector.restart();
    EXPECT_EQ(detector.state(), SteadyNoteDetector::State::Calibrating);
    // At -40 dB the note lies under the earlier threshold of -30 and above the new one of -60, so
    // it is heard only if the room was measured again.
    EXPECT_EQ(listen({{0.3, 0, 0, 0, Room}, {0.3, A4, A4, 0.97, -40}}, detector).size(), 1u);
    EXPECT_DOUBLE_EQ(detector.thresholdDb(), Room + 10);
}

TEST(SteadyNote, TellsADeviceThatGivesOnlyZerosFromAQuietRoom)
{
    // The first two cases bracket the three seconds of zeros needed: 2.9 s is too soon to tell,
    // 3.1 s is enough.
    SteadyNoteDetector notYet;
    listen({{2.9, 0, 0, 0, -1000}}, notYet);
    EXPECT_FALSE(notYet.deliversSilence());

    SteadyNoteDetector zeros;
    listen({{3.1, 0, 0, 0, -1000}}, zeros);
    EXPECT_TRUE(zeros.deliversSilence());

    // Longer than the three seconds, so only the level, -90 instead of -1000, can make the
    // difference.
    SteadyNoteDetector quietRoom;
    listen({{3.5, 0, 0, 0, -90}}, quietRoom);
    EXPECT_FALSE(quietRoom.deliversSilence());
}

struct Readings {
    const char* name;
    PitchReading longWindow;
    PitchReading shortWindow;
    bool shortTaken;
};

class TrustedReading : public testing::TestWithParam<Readings> {};

// The rows bracket the limits: a short window at 0.96 is taken and one at 0.9 is not; 256 Hz, a
// flat C4, is taken while 220 Hz is refused even at 0.98.
TEST_P(TrustedReading, TakesTheShortWindowOnlyWhenSureOfAViolinNote)
{
    const Readings& r = GetParam();
    const PitchReading taken = trustedReading(r.longWindow, r.shortWindow);
    // Compared exactly, because the chosen reading must come back unchanged, not blended with the
    // other.
    const PitchReading& expected = r.shortTaken ? r.shortWindow : r.longWindow;
    EXPECT_EQ(taken.frequencyHz, expected.frequencyHz);
    EXPECT_EQ(taken.confidence, expected.confidence);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, TrustedReading, testing::Values(
    Readings{"SureLaBeforeTheLongWindowIs", {0, 0}, {A4, 0.97}, true},
    Readings{"SureOfAFlatDo4", {0, 0.5}, {256, 0.96}, true},
    Readings{"SureOfAVoiceUnderDo4", {220, 0.9}, {220, 0.98}, false},
    Readings{"SureOfADo4WhateverTheLongWindowSays", {131, 0.97}, {262, 0.97}, true},
    Readings{"UnsureLa", {A4, 0.96}, {A4, 0.9}, false},
    Readings{"AboveTheRange", {A4, 0.97}, {2637, 0.99}, false},
    Readings{"NoPitch", {A4, 0.97}, {0, 0}, false}
), [](const testing::TestParamInfo<Readings>& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
