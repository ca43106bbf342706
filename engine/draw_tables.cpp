/*
 * Holds the constant tables behind the note draws and finds the row that applies to an exercise
 * type and, after an answer, to its letter. PracticeSession takes the row and picks the column
 * itself from a digit of the seconds. The letter and the octave of a next note come from separate
 * tables whose rows group the answers differently, yet both cover the same pairs of type and
 * answer, so a pair missing from one is missing from the other.
 */
#include "draw_tables.h"

#include <algorithm>

namespace {

// clang-format off
constexpr std::array firstNotes{
    //           type   T = 0     1     2     3     4     5
    FirstNoteRow{   2,     {"d1", "d1", "a1", "d1", "a2", "d2"}},
    FirstNoteRow{   3,     {"d1", "d1", "a3", "d3", "a3", "d3"}},
    FirstNoteRow{   4,     {"d1", "d1", "a1", "d2", "a2", "d1"}},
    FirstNoteRow{   5,     {"d1", "d1", "a2", "d3", "a4", "d5"}},
    FirstNoteRow{   6,     {"a1", "g1", "d1", "a1", "g2", "d2"}},
    FirstNoteRow{   7,     {"a1", "g1", "d3", "a3", "g3", "d3"}},
    FirstNoteRow{   8,     {"g1", "g1", "d1", "a2", "g2", "d1"}},
    FirstNoteRow{   9,     {"g1", "a1", "g2", "d3", "a4", "g5"}},
    FirstNoteRow{  10,     {"e1", "d1", "a1", "e1", "g2", "d2"}},
};
// clang-format on

// clang-format off
constexpr std::array lettersByUnits{
    //        type  answers   U = 0    1    2    3    4    5    6    7    8    9    0 in the redraw
    LetterRow{   2, "ad",       {'a', 'd', 'a', 'd', 'a', 'd', 'a', 'd', 'a', 'd'}, 'a'},
    LetterRow{   3, "ad",       {'a', 'd', 'a', 'd', 'a', 'd', 'a', 'd', 'a', 'd'}, 'a'},
    LetterRow{   4, "ad",       {'a', 'd', 'a', 'd', 'a', 'd', 'a', 'd', 'a', 'd'}, 'a'},
    LetterRow{   5, "ad",       {'a', 'd', 'a', 'd', 'a', 'd', 'a', 'd', 'a', 'd'}, 'a'},
    LetterRow{   6, "a",        {'d', 'g', 'a', 'd', 'g', 'a', 'd', 'g', 'a', 'd'}, 'g'},
    LetterRow{   6, "d",        {'a', 'g', 'a', 'd', 'g', 'a', 'd', 'g', 'a', 'd'}, 'g'},
    LetterRow{   6, "ge",       {'g', 'g', 'a', 'd', 'g', 'a', 'd', 'g', 'a', 'd'}, 'd'},
    LetterRow{   7, "adge",     {'a', 'g', 'a', 'd', 'g', 'a', 'd', 'g', 'a', 'd'}, 'd'},
    LetterRow{   8, "a",        {'g', 'g', 'a', 'd', 'g', 'a', 'd', 'g', 'a', 'd'}, 'a'},
    LetterRow{   8, "d",        {'a', 'g', 'a', 'd', 'g', 'a', 'd', 'g', 'a', 'd'}, 'd'},
    LetterRow{   8, "ge",       {'d', 'g', 'a', 'd', 'g', 'a', 'd', 'g', 'a', 'd'}, 'a'},
    LetterRow{   9, "adge",     {'a', 'g', 'a', 'd', 'g', 'a', 'd', 'g', 'a', 'd'}, 'g'},
    LetterRow{  10, "adge",     {'a', 'e', 'g', 'd', 'a', 'e', 'g', 'd', 'a', 'e'}, 'g'},
};
// clang-format on

using enum OctaveRedraw;

// clang-format off
constexpr std::array octavesByTens{
    //        type  answers   T = 0    1    2    3    4    5    octave in the redraw
    OctaveRow{   2, "ad",       {'1', '1', '1', '1', '2', '2'}, Keep},
    OctaveRow{   3, "ad",       {'1', '1', '3', '3', '3', '3'}, ToOne},
    OctaveRow{   4, "ad",       {'5', '1', '5', '2', '2', '5'}, ToTwo},
    OctaveRow{   5, "ad",       {'1', '1', '2', '3', '4', '5'}, ReRead},
    OctaveRow{   6, "a",        {'1', '1', '1', '2', '2', '2'}, ReRead},
    OctaveRow{   6, "dge",      {'1', '1', '1', '1', '2', '2'}, Keep},
    OctaveRow{   7, "adge",     {'1', '1', '3', '3', '3', '3'}, ToOne},
    OctaveRow{   8, "age",      {'5', '1', '5', '2', '2', '5'}, ToTwo},
    OctaveRow{   8, "d",        {'5', '1', '2', '2', '2', '5'}, ToTwo},
    OctaveRow{   9, "adge",     {'1', '1', '2', '3', '4', '5'}, ReRead},
    OctaveRow{  10, "adge",     {'1', '1', '1', '2', '2', '2'}, ReRead},
};
// clang-format on

// An answer selects a row only as a single letter of the row's list: "ad"
// must not match a row listing "a" and "d".
template <typename Row, std::size_t N>
const Row* rowFor(const std::array<Row, N>& table, std::int32_t type, std::string_view answer)
{
    // The length test also keeps out an empty answer, which find would report as present at
    // position 0 of every row. Within a type no letter is listed in two rows of the same table, so
    // the first match is the only one and the row order does not matter.
    const auto found = std::find_if(table.begin(), table.end(), [&](const Row& row) {
        return row.type == type && answer.size() == 1 && row.answers.find(answer) != std::string_view::npos;
    });
    // The table is taken by reference and has static storage, so the pointer stays valid for the
    // whole run and callers never free it.
    return found == table.end() ? nullptr : &*found;
}

}  // namespace

// Needs no answer, since nothing has been played yet: the type alone selects the row, and each
// cell holds a complete note. Type 6 with a tens digit of 4 gives "g2".
const FirstNoteRow* firstNoteRowFor(std::int32_t type)
{
    const auto found =
        std::find_if(firstNotes.begin(), firstNotes.end(), [&](const FirstNoteRow& row) { return row.type == type; });
    return found == firstNotes.end() ? nullptr : &*found;
}

// For type 8 and answer "g" this finds the "ge" row, where a units digit of 7 gives 'g'.
const LetterRow* letterRowFor(std::int32_t type, std::string_view answer)
{
    return rowFor(lettersByUnits, type, answer);
}

// For type 8 and answer "g" this finds the "age" row, where a tens digit of 3 gives '2'. The row's
// redraw rule matters only when the candidate repeats the previous note.
const OctaveRow* octaveRowFor(std::int32_t type, std::string_view answer)
{
    return rowFor(octavesByTens, type, answer);
}
