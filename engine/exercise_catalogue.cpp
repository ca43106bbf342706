/*
 * Maps an exercise type to the constant description of its screen by searching a small table, with
 * the last row doubling as the answer for unknown types.
 */
#include "exercise_catalogue.h"

#include <algorithm>
#include <array>

namespace {

// ExerciseInfo does not carry its type, so the row keeps the search key beside it and callers
// receive only the info part.
struct CatalogueRow {
    std::int32_t type;
    ExerciseInfo info;
};

// clang-format off
constexpr std::array catalogue{
    //           type   OpeningPicture     OpeningText        DrawsFirstNote  PlayEnabled  AnswerButtons
    CatalogueRow{   1, {"intro.bmp",       "intro.rtf",       false,          false,       ""}},
    CatalogueRow{   2, {"lare.bmp",        "lare.rtf",        true,           true,        "da"}},
    CatalogueRow{   3, {"lare.bmp",        "lare.rtf",        true,           true,        "da"}},
    CatalogueRow{   4, {"lare.bmp",        "lare.rtf",        true,           true,        "da"}},
    CatalogueRow{   5, {"lare.bmp",        "lare.rtf",        true,           true,        "da"}},
    CatalogueRow{   6, {"laresol.bmp",     "laresol.rtf",     true,           true,        "dag"}},
    CatalogueRow{   7, {"laresol.bmp",     "laresol.rtf",     true,           true,        "dag"}},
    CatalogueRow{   8, {"laresol.bmp",     "laresol.rtf",     true,           true,        "dag"}},
    CatalogueRow{   9, {"laresol.bmp",     "laresol.rtf",     true,           true,        "dag"}},
    CatalogueRow{  10, {"laresolmi.bmp",   "laresolmi.rtf",   true,           true,        "dage"}},
    CatalogueRow{  11, {"",                "",                false,          true,        ""}},
};
// clang-format on

}  // namespace

// The reference points into a constant table with static storage, so it may be kept for the whole
// run.
const ExerciseInfo& ExerciseInfoFor(std::int32_t exerciseType)
{
    const auto found = std::find_if(catalogue.begin(), catalogue.end(),
                                    [&](const CatalogueRow& row) { return row.type == exerciseType; });
    // The fallback is whichever row stands last, so the type 11 row has to stay at the end: a row
    // added after it would become the result for types such as 0 or 12.
    return found == catalogue.end() ? catalogue.back().info : found->info;
}
