#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The time of day as text, ending in the tens and units digits of the seconds
// (e.g. "14:05:37"). It is the engine's only source of chance.
using ClockText = std::string;

// Returns the current ClockText anew at each call.
using ClockSource = std::function<ClockText()>;

// The letter of an answer: "a", "d", "g" or "e", as in NoteLetter.
using AnswerLetter = std::string;

// The one record of what the user is practising and how well it goes.
// Pure state and rules: it reads no clock, file or window of its own.
struct PracticeSession {
    std::int32_t ExerciseType = 0;  // 1 to 11 once the menu has chosen
    std::string NoteLetter;         // "a", "d", "g" or "e"
    std::string NoteOctave;         // one digit character
    std::string NoteName;           // NoteLetter + NoteOctave, e.g. "a2"
    std::int32_t TryCount = 0;
    std::int32_t RightCount = 0;

    // Both counters back to 0; the note is left as it is.
    void StartExercise();

    // The first note of an opening, from the tens digit of the seconds alone.
    // Changes nothing outside exercise types 2 to 10.
    void DrawFirstNote(const ClockText& clock);

    // The note after an answer: a candidate from `clock`, then, while it
    // equals the note just asked, further readings of `source` until the note
    // differs. Returns only once it has a different note, or once a reading
    // cannot yield one (a text that does not end in a digit).
    void DrawNextNote(const AnswerLetter& answer, const ClockText& clock, const ClockSource& source);

    // Counts the answer and returns whether its letter is the note's letter.
    bool JudgeAnswer(const AnswerLetter& answer);
};
