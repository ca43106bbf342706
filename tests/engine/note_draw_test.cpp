/*
 * Runs first and next draws on hand-made sessions and checks the resulting note, how often the
 * clock was read, and that the type and the two counts stay put. The fixed cases pass through
 * runDraws, which feeds a redraw from a scripted clock. The later tests take exercises 2 to 10
 * through the sixty seconds of a minute and compare the results with the notes listed for each
 * exercise.
 */
#include "practice_session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct Note {
    std::string letter;
    std::string octave;
};

enum class Draw { First, Next };

struct DrawCase {
    Draw draw;
    std::int32_t type;
    Note previous;
    AnswerLetter answer;  // unused by a first draw
    ClockText clock;
    std::vector<ClockText> readings;  // what the clock source returns, in turn
    Note expected;
    // Readings taken from the source during the draw; the clock text passed in directly is not
    // counted, so 0 means that no redraw took place.
    std::size_t calls;
};

// Past its script it returns an empty text, which ends any redraw, so that a
// wrong loop shows up as a wrong count of calls rather than a hung test.
struct ScriptedClock {
    std::vector<ClockText> texts;
    // Goes on counting past the end of texts, so a draw that reads too often is seen even after
    // the script has run out.
    std::size_t calls = 0;

    // The function returned holds a pointer to this object, so the clock must outlive each use of
    // it.
    ClockSource source()
    {
        return [this] { return calls < texts.size() ? texts[calls++] : (++calls, ClockText()); };
    }
};

// The session and the clock are new for every row, so no row depends on the one before.
void runDraws(const std::vector<DrawCase>& cases)
{
    for (const DrawCase& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + ", previous " + c.previous.letter + c.previous.octave
                     + ", answer '" + c.answer + "', clock '" + c.clock + "'");
        PracticeSession session;
        session.ExerciseType = c.type;
        session.NoteLetter = c.previous.letter;
        session.NoteOctave = c.previous.octave;
        session.NoteName = c.previous.letter + c.previous.octave;
        // Counts that differ from each other and from zero, so a draw that reset, raised or
        // swapped them would fail the checks below.
        session.TryCount = 5;
        session.RightCount = 3;
        ScriptedClock clock{c.readings};

        if (c.draw == Draw::First) {
            session.DrawFirstNote(c.clock);
        } else {
            session.DrawNextNote(c.answer, c.clock, clock.source());
        }

        EXPECT_EQ(session.NoteLetter, c.expected.letter);
        EXPECT_EQ(session.NoteOctave, c.expected.octave);
        EXPECT_EQ(session.NoteName, c.expected.letter + c.expected.octave);
        EXPECT_EQ(clock.calls, c.calls);
        EXPECT_EQ(session.ExerciseType, c.type);
        EXPECT_EQ(session.TryCount, 5);
        EXPECT_EQ(session.RightCount, 3);
    }
}

using enum Draw;

// In type 2 with previous a1, seconds 16 give a1 again; two more readings of 16 change nothing,
// and 17 gives d1 after 3 calls. Type 3 with previous d3 needs one reading, though the seconds
// still show 25, because its redraw turns octave 3 into 1. In type 8 with answer d, seconds 20
// first give a2 and, read again, d2, as a units digit of 0 stands for another letter in a redraw.
TEST(NoteDraw, WorkedExamplesGiveTheirNoteWithTheirNumberOfClockReadings)
{
    // clang-format off
    runDraws({
        // draw  type  previous    answer  clock        readings                                  note        calls
        {First,  3,    {"a", "2"}, "",     "10:21:47",  {},                                       {"a", "3"}, 0},
        {First,  2,    {"a", "2"}, "",     "14:05:37",  {},                                       {"d", "1"}, 0},
        {First,  8,    {"a", "2"}, "",     "14:05:37",  {},                                       {"a", "2"}, 0},
        {First,  10,   {"a", "2"}, "",     "08:30:00",  {},                                       {"e", "1"}, 0},
        {First,  9,    {"a", "2"}, "",     "23:59:59",  {},                                       {"g", "5"}, 0},
        {First,  1,    {"a", "2"}, "",     "10:21:47",  {},                                       {"a", "2"}, 0},
        {First,  11,   {"a", "2"}, "",     "10:21:47",  {},                                       {"a", "2"}, 0},
        {First,  0,    {"",  ""},  "",     "10:21:47",  {},                                       {"",  ""},  0},
        {Next,   2,    {"a", "1"}, "a",    "10:21:16",  {"10:21:16", "10:21:16", "10:21:17"},     {"d", "1"}, 3},
        {Next,   3,    {"d", "3"}, "d",    "10:21:25",  {"10:21:25"},                             {"d", "1"}, 1},
        {Next,   3,    {"d", "1"}, "d",    "10:21:05",  {"10:21:05", "10:21:06"},                 {"a", "1"}, 2},
        {Next,   4,    {"a", "1"}, "a",    "10:21:03",  {},                                       {"d", "5"}, 0},
        {Next,   4,    {"d", "5"}, "a",    "10:21:03",  {"10:21:03"},                             {"d", "2"}, 1},
        {Next,   6,    {"a", "2"}, "a",    "09:15:30",  {},                                       {"d", "2"}, 0},
        {Next,   6,    {"a", "2"}, "d",    "09:15:30",  {},                                       {"a", "1"}, 0},
        {Next,   6,    {"a", "2"}, "g",    "09:15:30",  {},                                       {"g", "1"}, 0},
        {Next,   6,    {"a", "2"}, "e",    "09:15:30",  {},                                       {"g", "1"}, 0},
        {Next,   8,    {"a", "2"}, "a",    "09:15:20",  {},                                       {"g", "5"}, 0},
        {Next,   8,    {"a", "2"}, "g",    "09:15:20",  {},                                       {"d", "5"}, 0},
        {Next,   8,    {"a", "2"}, "e",    "09:15:20",  {},                                       {"d", "5"}, 0},
        {Next,   8,    {"a", "2"}, "d",    "09:15:20",  {"09:15:20"},                             {"d", "2"}, 1},
        {Next,   10,   {"a", "1"}, "a",    "12:00:59",  {},                                       {"e", "2"}, 0},
        {Next,   10,   {"e", "2"}, "a",    "12:00:59",  {"12:00:59", "12:01:00"},                 {"g", "1"}, 2},
        {Next,   5,    {"d", "4"}, "d",    "10:21:43",  {"10:21:43", "10:21:44"},                 {"a", "4"}, 2},
        {Next,   7,    {"d", "1"}, "g",    "10:21:19",  {"10:21:19", "10:21:20", "10:21:21"},     {"g", "1"}, 3},
    });
    // clang-format on
}

// In "2:05:37 PM" the P stands where the tens digit is expected and the M where the units digit
// is, so a1 becomes aP. In "10:21:73" only the 7 lacks an entry: a next draw still takes d from
// the 3 and gives d7, while a first draw, which gets letter and octave together from the tens,
// keeps the a and gives a7.
TEST(NoteDraw, CharacterWithoutTableEntryKeepsTheLetterAndStandsForTheOctave)
{
    // clang-format off
    runDraws({
        // draw  type  previous    answer  clock         readings                    note        calls
        {First,  2,    {"a", "2"}, "",     "2:05:37 PM", {},                         {"a", "P"}, 0},
        {First,  2,    {"a", "2"}, "",     "10:21:73",   {},                         {"a", "7"}, 0},
        {Next,   2,    {"a", "1"}, "a",    "2:05:37 PM", {},                         {"a", "P"}, 0},
        {Next,   2,    {"a", "1"}, "a",    "10:21:73",   {},                         {"d", "7"}, 0},
        // re-read takes the tens character of the new reading as it is
        {Next,   5,    {"d", "1"}, "d",    "10:21:11",   {"10:21:P3"},               {"d", "P"}, 1},
        {Next,   5,    {"d", "1"}, "d",    "10:21:11",   {"10:21:83"},               {"d", "8"}, 1},
        // keep, to 1 and to 2 leave such an octave as it is
        {Next,   2,    {"a", "P"}, "a",    "2:05:37 PM", {"10:21:36", "10:21:37"},   {"d", "P"}, 2},
        {Next,   3,    {"d", "P"}, "d",    "2:05:37 PM", {"10:21:37", "10:21:38"},   {"a", "P"}, 2},
        {Next,   4,    {"a", "7"}, "a",    "10:21:72",   {"10:21:72", "10:21:73"},   {"d", "7"}, 2},
    });
    // clang-format on
}

// Such a reading supplies neither letter nor octave, so the candidate stands even though it equals
// the previous note: a draw can end on the very note it was meant to replace. The call count shows
// that no further reading followed.
TEST(NoteDraw, RedrawEndsAtOnceOnAReadingThatDoesNotEndInADigit)
{
    // clang-format off
    runDraws({
        // draw  type  previous    answer  clock         readings                    note        calls
        {Next,   2,    {"a", "1"}, "a",    "10:21:16",   {"10:21:16 PM"},            {"a", "1"}, 1},
        // re-read would have made the octave "A" from this reading
        {Next,   5,    {"a", "1"}, "a",    "10:21:12",   {"1:21:12 AM"},             {"a", "1"}, 1},
        {Next,   3,    {"d", "3"}, "d",    "10:21:25",   {"2:05:25 PM"},             {"d", "3"}, 1},
        {Next,   2,    {"a", "1"}, "a",    "10:21:16",   {"10:21:16", "12:00:0x"},   {"a", "1"}, 2},
    });
    // clang-format on
}

// Even a lone "6" is not read as units: the letter stays and the octave becomes empty. If the
// previous octave was empty too, that repeats the previous note and starts a redraw, where 17
// gives d and the octave stays empty. A short reading inside a redraw ends it.
TEST(NoteDraw, TextShorterThanTwoCharactersHasNoDigits)
{
    // clang-format off
    runDraws({
        // draw  type  previous    answer  clock   readings         note        calls
        {First,  2,    {"a", "2"}, "",     "",     {},              {"a", ""},  0},
        {First,  2,    {"a", "2"}, "",     "7",    {},              {"a", ""},  0},
        {Next,   2,    {"a", "1"}, "a",    "",     {},              {"a", ""},  0},
        {Next,   2,    {"a", "1"}, "a",    "6",    {},              {"a", ""},  0},
        {Next,   2,    {"a", ""},  "a",    "",     {"10:21:17"},    {"d", ""},  1},
        {Next,   2,    {"a", "1"}, "a",    "10:21:16", {"6"},       {"a", "1"}, 1},
        {Next,   5,    {"a", "1"}, "a",    "10:21:12", {""},        {"a", "1"}, 1},
    });
    // clang-format on
}

// Type 2 has no row for the answer g, and type 7 none for "A" or "ad". The letter then stays and
// the tens character itself becomes the octave: 47 gives 4. The second row shows the missing
// redraw: a3 with seconds 35 comes out as a3 again, and the clock is still not read.
TEST(NoteDraw, CombinationWithoutTableRowsTakesTheTensAsOctaveWithoutRedraw)
{
    // clang-format off
    runDraws({
        // draw  type  previous    answer  clock        readings  note        calls
        {Next,   2,    {"a", "1"}, "g",    "10:21:37",  {},       {"a", "3"}, 0},
        {Next,   3,    {"a", "3"}, "e",    "10:21:35",  {},       {"a", "3"}, 0},
        {Next,   11,   {"d", "2"}, "a",    "10:21:47",  {},       {"d", "4"}, 0},
        {Next,   1,    {"d", "2"}, "d",    "",          {},       {"d", ""},  0},
        {Next,   0,    {"",  ""},  "a",    "10:21:47",  {},       {"",  "4"}, 0},
        {Next,   7,    {"a", "1"}, "A",    "10:21:47",  {},       {"a", "4"}, 0},
        {Next,   7,    {"a", "1"}, "ad",   "10:21:47",  {},       {"a", "4"}, 0},
    });
    // clang-format on
}

// The notes each exercise can produce: the sound files it needs.
// clang-format off
const std::map<std::int32_t, std::set<std::string>> notesOfExercise{
    {2,  {"a1", "a2", "d1", "d2"}},
    {3,  {"a1", "a3", "d1", "d3"}},
    {4,  {"a1", "a2", "a5", "d1", "d2", "d5"}},
    {5,  {"a1", "a2", "a3", "a4", "a5", "d1", "d2", "d3", "d4", "d5"}},
    {6,  {"a1", "a2", "d1", "d2", "g1", "g2"}},
    {7,  {"a1", "a3", "d1", "d3", "g1", "g3"}},
    {8,  {"a1", "a2", "a5", "d1", "d2", "d5", "g1", "g2", "g5"}},
    {9,  {"a1", "a2", "a3", "a4", "a5", "d1", "d2", "d3", "d4", "d5", "g1", "g2", "g3", "g4", "g5"}},
    {10, {"a1", "a2", "d1", "d2", "e1", "e2", "g1", "g2"}},
};
// clang-format on

std::string answersOfExercise(std::int32_t type)
{
    return std::string("ad") + (type >= 6 ? "g" : "") + (type == 10 ? "e" : "");
}

// Hours wrap at 24, so 86400, one second past 23:59:59, gives "00:00:00". A negative argument
// would not give a valid time.
ClockText clockAt(int secondsOfDay)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", secondsOfDay / 3600 % 24, secondsOfDay / 60 % 60,
                  secondsOfDay % 60);
    return text;
}

class EveryExercise : public testing::TestWithParam<std::int32_t> {};

// Range leaves out its upper end, so 11 is not run. Each type run must be a key of
// notesOfExercise, where at() throws for a missing one.
INSTANTIATE_TEST_SUITE_P(Types2To10, EveryExercise, testing::Range(2, 11));

TEST_P(EveryExercise, FirstDrawGivesOneOfTheExerciseNotes)
{
    const std::int32_t type = GetParam();
    for (int second = 0; second < 60; ++second) {
        PracticeSession session;
        session.ExerciseType = type;
        session.DrawFirstNote(clockAt(14 * 3600 + 5 * 60 + second));
        EXPECT_TRUE(notesOfExercise.at(type).contains(session.NoteName))
            << "second " << second << ": " << session.NoteName;
    }
}

// With a real clock the text changes once a second and the loop reads it many
// times within a second: three readings per second stand for that.
TEST_P(EveryExercise, NextDrawDiffersFromThePreviousNoteByTheSecondChangeOfTheSeconds)
{
    // Reading n shows start + n / 3 in whole seconds: readings 1 and 2 still show the starting
    // second, 3 to 5 the next one, and 6 the one after.
    constexpr int readingsPerSecond = 3;
    // One change of the seconds may not be enough: in type 7 with previous d1 and seconds 19, a
    // redraw still gets d from 20, and only 21 gives g, at reading 6.
    constexpr std::size_t latestCall = 2 * readingsPerSecond;  // the first reading after the seconds changed twice
    const std::int32_t type = GetParam();
    std::vector<std::string> faults;

    for (const char answer : answersOfExercise(type)) {
        for (const std::string& previous : notesOfExercise.at(type)) {
            for (int second = 0; second < 60; ++second) {
                const int start = 23 * 3600 + 59 * 60 + second;  // crosses midnight too
                PracticeSession session;
                session.ExerciseType = type;
                session.NoteLetter = previous.substr(0, 1);
                session.NoteOctave = previous.substr(1);
                session.NoteName = previous;
                std::size_t calls = 0;
                const ClockSource source = [&] {
                    ++calls;
                    // The empty text after 100 readings ends a loop that would otherwise hang;
                    // calls is then far above latestCall, so the draw is still recorded as a
                    // fault.
                    return calls > 100 ? ClockText() : clockAt(start + static_cast<int>(calls) / readingsPerSecond);
                };

                session.DrawNextNote(AnswerLetter(1, answer), clockAt(start), source);

                if (session.NoteName == previous || !notesOfExercise.at(type).contains(session.NoteName)
                    || calls > latestCall) {
                    faults.push_back(std::string("answer ") + answer + ", previous " + previous + ", from "
                                     + clockAt(start) + ": " + session.NoteName + " after " + std::to_string(calls)
                                     + " readings");
                }
            }
        }
    }
    // Calling front() on an empty vector would be undefined, but the streamed message is evaluated
    // only when the expectation fails, and then there is at least one fault.
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
}

}  // namespace
