#include "heard_pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

double hzOf(int midi, double cents)
{
    return 440.0 * std::pow(2.0, (midi - 69 + cents / 100.0) / 12.0);
}

struct PitchCase {
    double frequencyHz;
    int pitchClass;
    int octave;
    double cents;
};

class HeardPitchOf : public testing::TestWithParam<PitchCase> {};

TEST_P(HeardPitchOf, NamesTheNearestEqualTemperedNoteAndItsDistanceInCents)
{
    const PitchCase& c = GetParam();
    const HeardPitch pitch = heardPitchOf(c.frequencyHz);
    EXPECT_EQ(pitch.pitchClass, c.pitchClass);
    EXPECT_EQ(pitch.octave, c.octave);
    EXPECT_NEAR(pitch.cents, c.cents, 1e-6);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, HeardPitchOf, testing::Values(
    //        frequency          class octave cents
    PitchCase{440.0,             9,    4,      0.0},    // A4, the reference
    PitchCase{hzOf(69, 12),      9,    4,     12.0},
    PitchCase{hzOf(62, -31),     2,    4,    -31.0},    // D4, the violin's Ré string flat
    PitchCase{hzOf(55, 0),       7,    3,      0.0},    // G3, the lowest string
    PitchCase{hzOf(76, 40),      4,    5,     40.0},    // E5, the Mi string sharp
    PitchCase{hzOf(60, 0),       0,    4,      0.0},    // C4: the octave begins at Do
    PitchCase{hzOf(59, 0),      11,    3,      0.0},    // B3 belongs to the octave below
    PitchCase{hzOf(60, -49),     0,    4,    -49.0},    // still Do, just above Si
    PitchCase{hzOf(59, 49.99),  11,    3,     49.99},   // just short of half way
    PitchCase{hzOf(59, 50.01),   0,    4,    -49.99},
    PitchCase{hzOf(36, 0),       0,    2,      0.0},    // C2, a cello's lowest
    PitchCase{hzOf(95, -20),    11,    6,    -20.0},    // B6, the top of the corpus
    PitchCase{hzOf(21, 0),       9,    0,      0.0}     // A0: octaves below 1 stay whole numbers
));
// clang-format on

TEST(AnswerLetterOf, OnlyTheFourStringsAnswerAndEachByItsKey)
{
    const std::string expected = "..d.e..g.a..";
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass) {
        SCOPED_TRACE(std::string(frenchNoteName(pitchClass)));
        const auto letter = answerLetterOf(pitchClass);
        EXPECT_EQ(letter.value_or('.'), expected[static_cast<std::size_t>(pitchClass)]);
    }
}

struct LineCase {
    int pitchClass;
    double cents;
    const char* line;
};

class IntonationLine : public testing::TestWithParam<LineCase> {};

TEST_P(IntonationLine, SaysTheNoteTheRoundedCentsAndTheWordsThatAgreeWithThem)
{
    const LineCase& c = GetParam();
    EXPECT_EQ(intonationLine({c.pitchClass, 4, c.cents}), c.line);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, IntonationLine, testing::Values(
    LineCase{9,  12.0,   "La\u00a0: +12 cents, un peu haut"},
    LineCase{2,   0.0,   "Ré\u00a0: juste"},
    LineCase{7, -31.0,   "Sol\u00a0: \u221231 cents, trop bas"},
    LineCase{4,   5.4,   "Mi\u00a0: juste"},                     // rounds to 5
    LineCase{4,  -5.5,   "Mi\u00a0: \u22126 cents, un peu bas"}, // rounds to −6
    LineCase{9,   5.6,   "La\u00a0: +6 cents, un peu haut"},
    LineCase{9,  20.4,   "La\u00a0: +20 cents, un peu haut"},
    LineCase{9,  20.5,   "La\u00a0: +21 cents, trop haut"},
    LineCase{2, -20.0,   "Ré\u00a0: \u221220 cents, un peu bas"},
    LineCase{2, -21.0,   "Ré\u00a0: \u221221 cents, trop bas"},
    LineCase{2,  -0.4,   "Ré\u00a0: juste"},                     // no "−0"
    LineCase{1,  48.0,   "Do♯\u00a0: +48 cents, trop haut"}
));
// clang-format on

TEST(HeardLine, NamesANoteThatIsNoAnswer)
{
    EXPECT_EQ(heardLine({11, 3, 0}), "Entendu\u00a0: Si");
    EXPECT_EQ(heardLine({1, 5, -12}), "Entendu\u00a0: Do♯");
}

}  // namespace
