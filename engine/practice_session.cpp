#include "practice_session.h"

#include "draw_tables.h"

#include <optional>
#include <string_view>

namespace {

// The tens and the units character of the seconds: the last two characters.
// A text too short to hold both counts as one without digits, each character
// being empty.
struct SecondsDigits {
    std::string_view tens;
    std::string_view units;
};

SecondsDigits secondsOf(std::string_view clock)
{
    if (clock.size() < 2) {
        return {};
    }
    return {clock.substr(clock.size() - 2, 1), clock.substr(clock.size() - 1)};
}

// The column a character picks in a table of `columns` digit columns, if any.
// Tested by range rather than std::isdigit: clock texts may hold bytes above
// 127 (Windows-1252 designators), which isdigit must not see as negative chars.
std::optional<std::size_t> columnOf(std::string_view character, std::size_t columns)
{
    if (character.size() != 1 || character[0] < '0' || character[0] > '9') {
        return std::nullopt;
    }
    const auto column = static_cast<std::size_t>(character[0] - '0');
    return column < columns ? std::optional(column) : std::nullopt;
}

// A character with no entry stands for itself, so the note names a file that
// does not exist and playing it reports the failure to the user.
std::string octaveFor(const OctaveRow& row, std::string_view tens)
{
    if (const auto column = columnOf(tens, row.byTens.size())) {
        return std::string(1, row.byTens[*column]);
    }
    return std::string(tens);
}

}  // namespace

void PracticeSession::StartExercise()
{
    TryCount = 0;
    RightCount = 0;
}

void PracticeSession::DrawFirstNote(const ClockText& clock)
{
    const FirstNoteRow* row = firstNoteRowFor(ExerciseType);
    if (row == nullptr) {
        return;
    }
    const std::string_view tens = secondsOf(clock).tens;
    if (const auto column = columnOf(tens, row->byTens.size())) {
        const std::string_view note = row->byTens[*column];
        NoteLetter = note.substr(0, 1);
        NoteOctave = note.substr(1);
    } else {
        NoteOctave = tens;
    }
    NoteName = NoteLetter + NoteOctave;
}

void PracticeSession::DrawNextNote(const AnswerLetter& answer, const ClockText& clock, const ClockSource& source)
{
    const std::string previous = NoteName;
    const SecondsDigits given = secondsOf(clock);
    const LetterRow* letters = letterRowFor(ExerciseType, answer);
    const OctaveRow* octaves = octaveRowFor(ExerciseType, answer);
    if (letters == nullptr || octaves == nullptr) {
        NoteOctave = given.tens;
        NoteName = NoteLetter + NoteOctave;
        return;
    }

    if (const auto column = columnOf(given.units, letters->byUnits.size())) {
        NoteLetter = std::string(1, letters->byUnits[*column]);
    }
    NoteOctave = octaveFor(*octaves, given.tens);

    while (NoteLetter + NoteOctave == previous) {
        const ClockText reading = source();
        const SecondsDigits again = secondsOf(reading);
        const auto column = columnOf(again.units, letters->byUnits.size());
        // A clock that does not end in the units digit (a 12-hour locale with
        // its designator after the time) would keep the letter as it is until
        // noon or midnight: better to ask the same note again than to hang.
        if (!column) {
            break;
        }
        NoteLetter = std::string(1, *column == 0 ? letters->zeroInRedraw : letters->byUnits[*column]);
        switch (octaves->redraw) {
        case OctaveRedraw::Keep:
            break;
        case OctaveRedraw::ReRead:
            NoteOctave = octaveFor(*octaves, again.tens);
            break;
        case OctaveRedraw::ToOne:
            if (NoteOctave == "3" || NoteOctave == "5") {
                NoteOctave = "1";
            }
            break;
        case OctaveRedraw::ToTwo:
            if (NoteOctave == "1" || NoteOctave == "4" || NoteOctave == "5") {
                NoteOctave = "2";
            }
            break;
        }
    }
    NoteName = NoteLetter + NoteOctave;
}

bool PracticeSession::JudgeAnswer(const AnswerLetter& answer)
{
    ++TryCount;
    const bool right = answer == NoteLetter;
    if (right) {
        ++RightCount;
    }
    return right;
}
