#include "pitch.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numeric>
#include <span>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Every sound of the data folder: the 17 notes that the exercises draw, then
// the reference notes that no exercise draws. Scientific pitch names, equal
// temperament, A4 = 440 Hz = MIDI key 69.
struct NoteFile {
    const char* name;
    int midiKey;
};

void PrintTo(const NoteFile& row, std::ostream* out)
{
    *out << row.name;
}

constexpr auto Notes = std::to_array<NoteFile>({
    {"a1", 33}, {"a2", 45}, {"a3", 57}, {"a4", 69}, {"a5", 81},
    {"d1", 26}, {"d2", 38}, {"d3", 50}, {"d4", 62}, {"d5", 74},
    {"g1", 31}, {"g2", 43}, {"g3", 55}, {"g4", 67}, {"g5", 79},
    {"e1", 28}, {"e2", 40},
    {"c4", 60}, {"e4", 64}, {"f4", 65}, {"b4", 71},
});

constexpr int SampleRate = 44100;
constexpr double LeadInLimitSeconds = 0.005;
constexpr double FadeCheckSeconds = 0.005;
constexpr double SoundThreshold = 0.01;  // -40 dB under the note's own peak
constexpr double LoudestPeakDbfs = -3.0;
constexpr double QuietestPeakDbfs = -7.0;
constexpr double LoudnessToleranceDb = 1.0;
constexpr double PitchToleranceCents = 10.0;

struct Recording {
    SF_INFO info{};
    std::vector<float> samples;
};

Recording record(const NoteFile& note)
{
    Recording recording;
    const std::string path = std::string(DATA_FOLDER) + note.name + ".wav";
    const std::unique_ptr<SNDFILE, decltype(&sf_close)> file(sf_open(path.c_str(), SFM_READ, &recording.info),
                                                             &sf_close);
    if (!file) {
        ADD_FAILURE() << "cannot read " << path;
        return recording;
    }
    recording.samples.resize(static_cast<std::size_t>(recording.info.frames * recording.info.channels));
    sf_readf_float(file.get(), recording.samples.data(), recording.info.frames);
    return recording;
}

double peak(const std::vector<float>& samples)
{
    double highest = 0.0;
    for (const float sample : samples)
        highest = std::max(highest, static_cast<double>(std::fabs(sample)));
    return highest;
}

double decibels(double amplitude)
{
    return 20.0 * std::log10(amplitude);
}

double rms(const std::vector<float>& samples)
{
    double energy = 0.0;
    for (const float sample : samples)
        energy += static_cast<double>(sample) * sample;
    return std::sqrt(energy / static_cast<double>(samples.size()));
}

double frequencyOf(int midiKey)
{
    return 440.0 * std::pow(2.0, (midiKey - 69) / 12.0);
}

// The pitch of the held part of the note in cents from `expected`: the mean
// of the middle half of 40 short readings, which averages out the player's
// vibrato. The search reaches an octave either side, so a note that sounds
// an octave off fails.
double centsOff(const std::vector<float>& samples, double expected)
{
    const double period = SampleRate / expected;
    const int minLag = static_cast<int>(period / 2.5);
    const int maxLag = static_cast<int>(std::ceil(period * 2.2));
    const int window = std::max(2048, static_cast<int>(3 * period));
    constexpr int frames = 40;
    const int first = static_cast<int>(0.3 * SampleRate);
    const int last = static_cast<int>(1.6 * SampleRate) - window - maxLag;
    std::vector<double> cents;
    for (int frame = 0; frame < frames; ++frame) {
        const auto start = static_cast<std::size_t>(first + (last - first) * frame / (frames - 1));
        const auto part = std::span<const float>(samples).subspan(start);
        cents.push_back(1200.0 * std::log2(yinFrequency(part, SampleRate, minLag, maxLag, window, 0.02) / expected));
    }
    std::ranges::sort(cents);
    const auto middleHalf = std::span<const double>(cents).subspan(frames / 4, frames / 2);
    return std::accumulate(middleHalf.begin(), middleHalf.end(), 0.0) / static_cast<double>(middleHalf.size());
}

class NoteSound : public ::testing::TestWithParam<NoteFile> {};

TEST_P(NoteSound, IsMonoSixteenBitCdRateAndAboutTwoSecondsLong)
{
    const Recording recording = record(GetParam());
    EXPECT_EQ(recording.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(recording.info.channels, 1);
    EXPECT_EQ(recording.info.samplerate, SampleRate);
    EXPECT_NEAR(static_cast<double>(recording.info.frames) / SampleRate, 2.0, 0.1);
}

TEST_P(NoteSound, SoundsWithinFiveMillisecondsAndEndsFadedOut)
{
    const Recording recording = record(GetParam());
    ASSERT_FALSE(recording.samples.empty());
    const double threshold = SoundThreshold * peak(recording.samples);
    const auto onset = std::ranges::find_if(recording.samples, [&](float s) { return std::fabs(s) >= threshold; });
    EXPECT_LE(onset - recording.samples.begin(), static_cast<long>(LeadInLimitSeconds * SampleRate));

    const auto tail = static_cast<long>(FadeCheckSeconds * SampleRate);
    const std::vector<float> end(recording.samples.end() - tail, recording.samples.end());
    EXPECT_LT(peak(end), threshold);
}

TEST_P(NoteSound, IsWithinTenCentsOfItsNamesPitch)
{
    const Recording recording = record(GetParam());
    ASSERT_EQ(recording.info.samplerate, SampleRate);
    EXPECT_LE(std::fabs(centsOff(recording.samples, frequencyOf(GetParam().midiKey))), PitchToleranceCents);
}

INSTANTIATE_TEST_SUITE_P(DataFolder, NoteSound, ::testing::ValuesIn(Notes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NoteSounds, AreEquallyLoudWithTheLoudestPeakAtMinusThreeDecibels)
{
    std::vector<double> loudness;
    double loudestPeak = -100.0;
    for (const NoteFile& note : Notes) {
        const Recording recording = record(note);
        ASSERT_FALSE(recording.samples.empty());
        loudness.push_back(decibels(rms(recording.samples)));
        const double notePeak = decibels(peak(recording.samples));
        EXPECT_GE(notePeak, QuietestPeakDbfs) << note.name;
        loudestPeak = std::max(loudestPeak, notePeak);
    }
    EXPECT_NEAR(loudestPeak, LoudestPeakDbfs, 0.1);
    const auto [quietest, loudest] = std::ranges::minmax(loudness);
    EXPECT_LE(loudest - quietest, 2 * LoudnessToleranceDb);
}

}  // namespace
