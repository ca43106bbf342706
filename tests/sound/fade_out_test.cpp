/*
 * Checks the tail that fadeOut() computes to replace the rest of a note being cut. Each row gives
 * a stream position and the frames where the rewrite and the fade should begin; the test then
 * walks the tail frame by frame through full level, fade and silence. A last test limits the
 * rewrite to the frames already queued.
 */
#include "fade_out.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>

namespace {

// At 1000 frames a second a frame lasts a millisecond: the stretch holds
// at least 5 frames past the one heard, begins 1 before it, and fades in 5.
constexpr int Rate = 1000;
// One constant level throughout, so any lower sample in the tail comes from the fade.
constexpr std::int16_t Level = 10000;

struct Row {
    const char* name;
    int channels;
    std::size_t frames;
    StreamPosition at;
    std::size_t from;      // where the rewrite starts; `frames` when there is nothing to rewrite
    std::size_t fadeFrom;  // the first frame below full level
};

// In these rows the fade starts at the later of two frames: 5 past the first number of the
// position, or the sum of the others. {40, 45, 5, 12} gives max(45, 62) = 62; {50, 20, 5} gives
// max(55, 25) = 55.
constexpr Row Rows[] = {
    {"cut at the first frame", 1, 100, {0, 0, 2}, 0, 5},
    {"cut in the middle, the server reading just ahead", 1, 100, {40, 42, 2}, 39, 45},
    {"PulseAudio: the sink holds 5 ms ahead of what is heard", 1, 100, {40, 45, 5}, 39, 50},
    {"PipeWire at long cycles: a cycle taken ahead, two more may go", 1, 1000, {100, 186, 372}, 99, 558},
    {"the report older than the sound: heard past what was read", 1, 100, {50, 20, 5}, 49, 55},
    {"a busy machine: the server moves on before the rewrite reaches it", 1, 100, {40, 45, 5, 12}, 39, 62},
    {"cut at the last frame", 1, 100, {99, 100, 5}, 98, 105},
    {"cut once the note was heard whole", 1, 100, {101, 100, 5}, 100, 106},
    {"a note shorter than the fade", 1, 8, {2, 2, 1}, 1, 7},
    {"stereo", 2, 100, {40, 42, 2}, 39, 45},
};

class FadeOutTest : public testing::TestWithParam<Row> {};

TEST_P(FadeOutTest, keepsTheNoteWhereverTheServerMayResumeThenFadesToSilence)
{
    const Row& row = GetParam();
    Sound sound;
    sound.sampleRate = Rate;
    sound.channels = row.channels;
    sound.samples.assign(row.frames * std::size_t(row.channels), Level);

    const FadeTail tail = fadeOut(sound, row.frames, row.at);

    EXPECT_EQ(tail.from, row.from);
    // Silence can't start past the end: the 8-frame note would fade until 12, so 8 is expected.
    EXPECT_EQ(tail.silentFrom, std::min(row.frames, row.fadeFrom + 5));
    // Empty when the note was heard whole, and the loop below then checks nothing.
    ASSERT_EQ(tail.samples.size(), (row.frames - row.from) * std::size_t(row.channels));
    constexpr std::size_t Length = 5;
    std::int16_t previous = Level;
    for (std::size_t frame = row.from; frame < row.frames; ++frame) {
        SCOPED_TRACE(frame);
        const std::int16_t* samples = &tail.samples[(frame - row.from) * std::size_t(row.channels)];
        EXPECT_TRUE(std::all_of(samples, samples + row.channels, [&](std::int16_t s) { return s == samples[0]; }))
            << "every channel at the same level";
        // For the row cut in the middle, frames 39 to 44 keep the full level, 45 to 49 fall
        // without reaching zero, and 50 onwards are silent.
        if (frame < row.fadeFrom) {
            EXPECT_EQ(samples[0], Level);
        } else if (frame < row.fadeFrom + Length) {
            EXPECT_LE(samples[0], previous);
            EXPECT_GT(samples[0], 0);
        } else {
            EXPECT_EQ(samples[0], 0);
        }
        // The fade's first frame may still be at full level; those after it may not.
        if (frame > row.fadeFrom) {
            EXPECT_LT(samples[0], Level);
        }
        previous = samples[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, FadeOutTest, testing::ValuesIn(Rows), [](const auto& info) {
    std::string name;
    // GoogleTest accepts only letters, digits and underscores in these names. The cast keeps
    // std::isalnum defined for negative char values.
    for (const char* c = info.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

// Only what was queued is replaced: frames never sent stay the stream's own
// silence after the end.
TEST(FadeOut, rewritesNoMoreThanWasQueued)
{
    Sound sound;
    sound.sampleRate = Rate;
    sound.samples.assign(100, Level);
    const FadeTail tail = fadeOut(sound, 60, {10, 12, 2});
    // The tail ends at frame 60, where the queue ended, and not at the sound's 100.
    EXPECT_EQ(tail.from + tail.samples.size(), 60u);
}

}  // namespace
