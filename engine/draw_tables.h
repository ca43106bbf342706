#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The fixed tables that turn the seconds digits of the clock into notes.
// A column is picked by a digit character; a row by the exercise type and,
// for the next note, by the letter of the answer just given.

struct FirstNoteRow {
    std::int32_t type;
    std::array<std::string_view, 6> byTens;  // a note: letter, then octave
};

struct LetterRow {
    std::int32_t type;
    std::string_view answers;
    std::array<char, 10> byUnits;
    char zeroInRedraw;  // a redraw reading 0 takes this letter instead
};

// How the octave moves each time the redraw reads the clock again.
enum class OctaveRedraw { Keep, ReRead, ToOne, ToTwo };

struct OctaveRow {
    std::int32_t type;
    std::string_view answers;
    std::array<char, 6> byTens;
    OctaveRedraw redraw;
};

// Each returns nullptr where the tables have no row: types outside 2 to 10,
// and for the next note an answer that is not "a", "d", "g" or "e", or the
// answers "g" and "e" in types 2 to 5.
const FirstNoteRow* firstNoteRowFor(std::int32_t type);
const LetterRow* letterRowFor(std::int32_t type, std::string_view answer);
const OctaveRow* octaveRowFor(std::int32_t type, std::string_view answer);
