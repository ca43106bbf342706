// Every cell of the three draw tables, typed here from the method's own
// tables rather than read from the engine, and checked through the draws.
#include "practice_session.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The first note by the tens digit T = 0 to 5.
struct FirstNotes {
    std::int32_t type;
    std::array<std::string_view, 6> byTens;
};

// clang-format off
constexpr std::array<FirstNotes, 9> FirstNoteTable{{
    {2,  {"d1", "d1", "a1", "d1", "a2", "d2"}},
    {3,  {"d1", "d1", "a3", "d3", "a3", "d3"}},
    {4,  {"d1", "d1", "a1", "d2", "a2", "d1"}},
    {5,  {"d1", "d1", "a2", "d3", "a4", "d5"}},
    {6,  {"a1", "g1", "d1", "a1", "g2", "d2"}},
    {7,  {"a1", "g1", "d3", "a3", "g3", "d3"}},
    {8,  {"g1", "g1", "d1", "a2", "g2", "d1"}},
    {9,  {"g1", "a1", "g2", "d3", "a4", "g5"}},
    {10, {"e1", "d1", "a1", "e1", "g2", "d2"}},
}};
// clang-format on

// The letter by the units digit U = 0 to 9, and the letter a redraw takes
// for U = 0.
struct Letters {
    std::int32_t type;
    std::string_view answers;
    std::string_view byUnits;
    char zeroInRedraw;
};

// clang-format off
constexpr std::array<Letters, 13> LetterTable{{
    {2,  "ad",   "adadadadad", 'a'},
    {3,  "ad",   "adadadadad", 'a'},
    {4,  "ad",   "adadadadad", 'a'},
    {5,  "ad",   "adadadadad", 'a'},
    {6,  "a",    "dgadgadgad", 'g'},
    {6,  "d",    "agadgadgad", 'g'},
    {6,  "ge",   "ggadgadgad", 'd'},
    {7,  "adge", "agadgadgad", 'd'},
    {8,  "a",    "ggadgadgad", 'a'},
    {8,  "d",    "agadgadgad", 'd'},
    {8,  "ge",   "dgadgadgad", 'a'},
    {9,  "adge", "agadgadgad", 'g'},
    {10, "adge", "aegdaegdae", 'g'},
}};
// clang-format on

enum class Rule { Keep, ReRead, ToOne, ToTwo };

// The octave by the tens digit T = 0 to 5, and how a redraw moves it.
struct Octaves {
    std::int32_t type;
    std::string_view answers;
    std::string_view byTens;
    Rule redraw;
};

// clang-format off
constexpr std::array<Octaves, 11> OctaveTable{{
    {2,  "ad",   "111122", Rule::Keep},
    {3,  "ad",   "113333", Rule::ToOne},
    {4,  "ad",   "515225", Rule::ToTwo},
    {5,  "ad",   "112345", Rule::ReRead},
    {6,  "a",    "111222", Rule::ReRead},
    {6,  "dge",  "111122", Rule::Keep},
    {7,  "adge", "113333", Rule::ToOne},
    {8,  "age",  "515225", Rule::ToTwo},
    {8,  "d",    "512225", Rule::ToTwo},
    {9,  "adge", "112345", Rule::ReRead},
    {10, "adge", "111222", Rule::ReRead},
}};
// clang-format on

const Octaves& octavesFor(std::int32_t type, char answer)
{
    for (const Octaves& row : OctaveTable)
        if (row.type == type && row.answers.find(answer) != std::string_view::npos)
            return row;
    throw std::logic_error("no octave row");
}

// The clock at 10:21, T and U its seconds digits.
ClockText clockAt(int tens, int units)
{
    return "10:21:" + std::to_string(tens) + std::to_string(units);
}

char octaveAfterRedraw(Rule rule, char octave, char reRead)
{
    switch (rule) {
    case Rule::Keep:
        return octave;
    case Rule::ReRead:
        return reRead;
    case Rule::ToOne:
        return octave == '3' || octave == '5' ? '1' : octave;
    case Rule::ToTwo:
        return octave == '1' || octave == '4' || octave == '5' ? '2' : octave;
    }
    return octave;
}

struct Readings {
    std::vector<ClockText> texts;
    std::size_t calls = 0;

    // Past its texts it returns an empty text, which ends any redraw.
    ClockSource source()
    {
        return [this] { return calls < texts.size() ? texts[calls++] : (++calls, ClockText()); };
    }
};

}  // namespace

TEST(DrawTables, FirstDrawTakesTheNoteOfItsTypeAndTensDigit)
{
    for (const FirstNotes& row : FirstNoteTable) {
        for (int tens = 0; tens < 6; ++tens) {
            SCOPED_TRACE("type " + std::to_string(row.type) + ", T = " + std::to_string(tens));
            PracticeSession session;
            session.ExerciseType = row.type;
            session.DrawFirstNote(clockAt(tens, 7));
            EXPECT_EQ(session.NoteName, row.byTens[tens]);
        }
    }
}

// A previous note that no table gives leaves the candidate as it is drawn.
TEST(DrawTables, NextDrawTakesTheLetterOfTheUnitsAndTheOctaveOfTheTens)
{
    for (const Letters& letters : LetterTable) {
        for (const char answer : letters.answers) {
            const Octaves& octaves = octavesFor(letters.type, answer);
            for (int tens = 0; tens < 6; ++tens) {
                for (int units = 0; units < 10; ++units) {
                    SCOPED_TRACE("type " + std::to_string(letters.type) + ", answer " + answer + ", clock "
                                 + clockAt(tens, units));
                    PracticeSession session;
                    session.ExerciseType = letters.type;
                    session.NoteLetter = "x";
                    session.NoteOctave = "9";
                    session.NoteName = "x9";
                    Readings readings;
                    session.DrawNextNote(std::string(1, answer), clockAt(tens, units), readings.source());
                    EXPECT_EQ(session.NoteLetter, std::string(1, letters.byUnits[units]));
                    EXPECT_EQ(session.NoteOctave, std::string(1, octaves.byTens[tens]));
                    EXPECT_EQ(readings.calls, 0u);
                }
            }
        }
    }
}

// The candidate is the previous note, so the clock is read once more; the
// reading gives a letter other than the previous one, which ends the redraw
// there, with the letter of its units (the redraw's own for 0) and the
// octave moved by the row's rule.
TEST(DrawTables, RedrawTakesTheLetterOfTheNewUnitsAndMovesTheOctaveByItsRule)
{
    for (const Letters& letters : LetterTable) {
        for (const char answer : letters.answers) {
            const Octaves& octaves = octavesFor(letters.type, answer);
            const char previousLetter = letters.byUnits[1];
            for (int tens = 0; tens < 6; ++tens) {
                for (int tensRead = 0; tensRead < 6; ++tensRead) {
                    for (int unitsRead = 0; unitsRead < 10; ++unitsRead) {
                        const char letter = unitsRead == 0 ? letters.zeroInRedraw : letters.byUnits[unitsRead];
                        if (letter == previousLetter)
                            continue;
                        SCOPED_TRACE("type " + std::to_string(letters.type) + ", answer " + answer + ", clock "
                                     + clockAt(tens, 1) + " then " + clockAt(tensRead, unitsRead));
                        const std::string previous{previousLetter, octaves.byTens[tens]};
                        PracticeSession session;
                        session.ExerciseType = letters.type;
                        session.NoteLetter = previous.substr(0, 1);
                        session.NoteOctave = previous.substr(1);
                        session.NoteName = previous;
                        Readings readings{{clockAt(tensRead, unitsRead)}};
                        session.DrawNextNote(std::string(1, answer), clockAt(tens, 1), readings.source());
                        EXPECT_EQ(session.NoteLetter, std::string(1, letter));
                        EXPECT_EQ(session.NoteOctave,
                                  std::string(1, octaveAfterRedraw(octaves.redraw, octaves.byTens[tens],
                                                                   octaves.byTens[tensRead])));
                        EXPECT_EQ(readings.calls, 1u);
                    }
                }
            }
        }
    }
}
