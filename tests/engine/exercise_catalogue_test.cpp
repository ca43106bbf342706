/*
 * Looks up the entry of sixteen type values and compares its five fields with a table typed by
 * hand. Types 1 to 10 have a picture and a text; 11 and the values outside 1 to 11 must give an
 * entry with empty strings, so the lookup has to cope with negative numbers and both ends of the
 * int32 range.
 */
#include "exercise_catalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct CatalogueCase {
    std::int32_t type;
    std::string_view picture;
    std::string_view text;
    bool drawsFirstNote;
    // True for the empty entry as well: of the values tested, only type 1 has it false.
    bool playEnabled;
    // Compared as a string, so the order counts: type 10 must give "dage", not the same letters
    // rearranged.
    std::string_view answerButtons;
};

TEST(ExerciseCatalogue, EachTypeHasItsEntryAndEveryOtherValueTheEmptyOne)
{
    // clang-format off
    const std::vector<CatalogueCase> cases{
        // type     picture           text              draws  play   buttons
        {1,         "intro.bmp",      "intro.rtf",      false, false, ""},
        {2,         "lare.bmp",       "lare.rtf",       true,  true,  "da"},
        {3,         "lare.bmp",       "lare.rtf",       true,  true,  "da"},
        {4,         "lare.bmp",       "lare.rtf",       true,  true,  "da"},
        {5,         "lare.bmp",       "lare.rtf",       true,  true,  "da"},
        {6,         "laresol.bmp",    "laresol.rtf",    true,  true,  "dag"},
        {7,         "laresol.bmp",    "laresol.rtf",    true,  true,  "dag"},
        {8,         "laresol.bmp",    "laresol.rtf",    true,  true,  "dag"},
        {9,         "laresol.bmp",    "laresol.rtf",    true,  true,  "dag"},
        {10,        "laresolmi.bmp",  "laresolmi.rtf",  true,  true,  "dage"},
        {11,        "",               "",               false, true,  ""},
        {0,         "",               "",               false, true,  ""},
        {12,        "",               "",               false, true,  ""},
        {-1,        "",               "",               false, true,  ""},
        {INT32_MIN, "",               "",               false, true,  ""},
        {INT32_MAX, "",               "",               false, true,  ""},
    };
    // clang-format on
    for (const CatalogueCase& c : cases) {
        // Names the type in a failure message, since the rows share one loop and several expect
        // identical values.
        SCOPED_TRACE("type " + std::to_string(c.type));
        const ExerciseInfo& info = ExerciseInfoFor(c.type);
        EXPECT_EQ(info.OpeningPicture, c.picture);
        EXPECT_EQ(info.OpeningText, c.text);
        EXPECT_EQ(info.DrawsFirstNote, c.drawsFirstNote);
        EXPECT_EQ(info.PlayEnabled, c.playEnabled);
        EXPECT_EQ(info.AnswerButtons, c.answerButtons);
    }
}

}  // namespace
