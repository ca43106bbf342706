#pragma once

#include <cstdint>
#include <string_view>

// What the exercise screen does for one ExerciseType.
struct ExerciseInfo {
    std::string_view OpeningPicture;  // file in the data folder, empty for none
    std::string_view OpeningText;     // file in the data folder, empty for none
    bool DrawsFirstNote;
    bool PlayEnabled;
    // Letters of the answer buttons that playing the note enables, in the
    // order they are enabled: a subsequence of "dage".
    std::string_view AnswerButtons;
};

// The catalogue entry of a type; any value outside 1 to 10 gives the empty
// entry of type 11.
const ExerciseInfo& ExerciseInfoFor(std::int32_t exerciseType);
