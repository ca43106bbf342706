/*
 * Answers a note that is set by hand or by a first draw and follows the try and right counts
 * through judging and through StartExercise. Judging compares the answer with NoteLetter alone and
 * changes nothing but the counts; StartExercise clears the counts and leaves the type and the
 * note.
 */
#include "practice_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct JudgeCase {
    std::string noteLetter;
    std::string noteOctave;
    AnswerLetter answer;
    bool right;
};

// The match is exact: "A" is wrong for a, and an empty letter is matched by none of the four
// answers. The octave P, which a clock text ending in PM can give, does not disturb the judging.
TEST(JudgeAnswer, RightExactlyWhenTheAnswerIsTheNoteLetterWhateverTheOctave)
{
    // clang-format off
    const std::vector<JudgeCase> cases{
        // letter  octave  answer  right
        {"a",      "2",    "a",    true},
        {"a",      "2",    "d",    false},
        {"a",      "5",    "a",    true},
        {"a",      "P",    "a",    true},
        {"g",      "1",    "g",    true},
        {"e",      "2",    "g",    false},
        {"a",      "2",    "A",    false},
        {"",       "",     "a",    false},
        {"",       "",     "d",    false},
        {"",       "",     "g",    false},
        {"",       "",     "e",    false},
    };
    // clang-format on
    for (const JudgeCase& c : cases) {
        SCOPED_TRACE("note " + c.noteLetter + c.noteOctave + ", answer " + c.answer);
        PracticeSession session;
        session.ExerciseType = 7;
        session.NoteLetter = c.noteLetter;
        session.NoteOctave = c.noteOctave;
        session.NoteName = c.noteLetter + c.noteOctave;

        EXPECT_EQ(session.JudgeAnswer(c.answer), c.right);

        EXPECT_EQ(session.TryCount, 1);
        EXPECT_EQ(session.RightCount, c.right ? 1 : 0);
        EXPECT_EQ(session.NoteLetter, c.noteLetter);
        EXPECT_EQ(session.NoteOctave, c.noteOctave);
        EXPECT_EQ(session.NoteName, c.noteLetter + c.noteOctave);
        EXPECT_EQ(session.ExerciseType, 7);
    }
}

TEST(JudgeAnswer, CountsEveryAnswerAsATryAndOnlyRightOnesAsRight)
{
    PracticeSession session;
    session.NoteLetter = "a";

    session.JudgeAnswer("a");
    EXPECT_EQ(session.TryCount, 1);
    EXPECT_EQ(session.RightCount, 1);

    session.JudgeAnswer("d");
    EXPECT_EQ(session.TryCount, 2);
    EXPECT_EQ(session.RightCount, 1);
}

TEST(PracticeSession, RightCountNeverExceedsTryCountAndStartingAgainResetsBoth)
{
    PracticeSession session;
    session.ExerciseType = 10;
    // Type 10 with a tens digit of 0 gives e1, which makes each "e" in the string below a right
    // answer.
    session.DrawFirstNote("08:30:00");
    const std::string answers = "aadgeaeeddga";
    for (std::size_t n = 0; n < answers.size(); ++n) {
        session.JudgeAnswer(AnswerLetter(1, answers[n]));
        EXPECT_EQ(session.TryCount, static_cast<std::int32_t>(n + 1));
        EXPECT_LE(session.RightCount, session.TryCount);
    }
    EXPECT_EQ(session.RightCount, 3);  // the note is e1 throughout: three "e"

    session.StartExercise();

    EXPECT_EQ(session.TryCount, 0);
    EXPECT_EQ(session.RightCount, 0);
    EXPECT_EQ(session.ExerciseType, 10);
    EXPECT_EQ(session.NoteName, "e1");
}

TEST(PracticeSession, OpeningAnExerciseWithoutNotesKeepsTheLastNoteDrawn)
{
    PracticeSession session;
    session.ExerciseType = 3;
    session.StartExercise();
    session.DrawFirstNote("10:21:47");
    // Makes TryCount 1, so that the zero expected below can only come from StartExercise.
    session.JudgeAnswer("a");

    for (const std::int32_t type : {1, 11}) {
        session.ExerciseType = type;
        session.StartExercise();
        // Seconds 07 would give d1 in type 3, so finding a3 shows that types 1 and 11 leave the
        // note alone rather than draw the same one again.
        session.DrawFirstNote("10:21:07");
        EXPECT_EQ(session.TryCount, 0);
        EXPECT_EQ(session.NoteLetter, "a");
        EXPECT_EQ(session.NoteOctave, "3");
        EXPECT_EQ(session.NoteName, "a3");
    }
}

}  // namespace
