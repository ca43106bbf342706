#include "aubio_pitch.h"
#include "loudness.h"
#include "pitch.h"
#include "spectrum.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <ostream>
#include <span>
#include <sstream>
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

// clang-format off
constexpr auto Notes = std::to_array<NoteFile>({
    {"a1", 33}, {"a2", 45}, {"a3", 57}, {"a4", 69}, {"a5", 81},
    {"d1", 26}, {"d2", 38}, {"d3", 50}, {"d4", 62}, {"d5", 74},
    {"g1", 31}, {"g2", 43}, {"g3", 55}, {"g4", 67}, {"g5", 79},
    {"e1", 28}, {"e2", 40},
    {"c4", 60}, {"e4", 64}, {"f4", 65}, {"b4", 71},
});
// clang-format on

constexpr int SampleRate = 44100;
constexpr int LengthSeconds = 2;  // every take is cut to LENGTH_S by tools/make-sounds
constexpr double LeadInLimitSeconds = 0.001;
constexpr double FadeCheckSeconds = 0.005;
constexpr double SoundThreshold = 0.01;  // -40 dB under the note's own peak
constexpr double LoudestPeakDbfs = -3.0;
constexpr double PeakLimitDbfs = -1.0;
constexpr double LoudnessSpreadLu = 1.0;
constexpr double PitchToleranceCents = 3.0;
constexpr double PitchDriftLimitCents = 10.0;
constexpr double LevelToleranceDb = 3.0;
constexpr double LevelBlockSeconds = 0.2;
constexpr double HeldFromSeconds = 0.15;                  // after the bow's bite
constexpr double FadeFromSeconds = LengthSeconds - 0.35;  // FADE_S of tools/make-sounds
constexpr double SpectrumFromSeconds = 0.4;
constexpr double SpectrumToSeconds = 1.6;
constexpr std::size_t SpectrumSize = std::size_t{1} << 17;
constexpr double HighestPartialHertz = 10000.0;
constexpr auto OctavePartials = std::to_array({1, 2, 4, 8});
constexpr double PartialAboveOctavesLimitDb = 6.0;
constexpr auto PitchClasses = std::to_array({"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"});

struct Recording {
    SF_INFO info{};
    std::vector<float> samples;
    std::string comment;
};

// A file that cannot be opened adds a failure and gives back a recording without samples, so a
// test that measures must first assert that there are some.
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
    // The returned string belongs to the open file and may be null, so it is copied before the
    // handle closes on return.
    const char* comment = sf_get_string(file.get(), SF_STR_COMMENT);
    recording.comment = comment ? comment : "";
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

double frequencyOf(int midiKey)
{
    // Twelve keys double the frequency: key 57 gives 440 * 2^-1 = 220 Hz.
    return 440.0 * std::pow(2.0, (midiKey - 69) / 12.0);
}

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    // With an even count this is the upper of the two middle values: of four, the third. `values`
    // must not be empty.
    return values[values.size() / 2];
}

struct PitchReading {
    double seconds;
    double cents;
};

// Pitch readings from 0.3 s to 1.6 s, in cents from `expected`, each over a
// window longer than a vibrato cycle. The search reaches an octave either
// side, so a note that sounds an octave off is read as such.
std::vector<PitchReading> pitchTrack(const std::vector<float>& samples, double expected)
{
    const double period = SampleRate / expected;
    // For A4 the period is about 100.2 samples, so lags 40 to 221 are searched, wide enough for
    // half and double the period.
    const int minLag = static_cast<int>(period / 2.5);
    const int maxLag = static_cast<int>(std::ceil(period * 2.2));
    constexpr int window = 8192;
    constexpr int frames = 40;
    const int first = static_cast<int>(0.3 * SampleRate);
    // Leaves room for the window and the longest lag, so that the last frame still ends by 1.6 s.
    const int last = static_cast<int>(1.6 * SampleRate) - window - maxLag - 1;
    std::vector<PitchReading> track;
    for (int frame = 0; frame < frames; ++frame) {
        // Spreads the 40 starts evenly, from `first` at frame 0 to `last` at frame 39; multiplying
        // before dividing keeps the integer step from losing its fraction.
        const auto start = static_cast<std::size_t>(first + (last - first) * frame / (frames - 1));
        const auto part = std::span<const float>(samples).subspan(start);
        const double hertz = yinFrequency(part, SampleRate, minLag, maxLag, window, 0.02);
        track.push_back({static_cast<double>(start) / SampleRate, 1200.0 * std::log2(hertz / expected)});
    }
    return track;
}

// The pitch of the held part, from 0.4 s on: the median of the readings.
double centsOff(const std::vector<PitchReading>& track)
{
    std::vector<double> cents;
    for (const PitchReading& reading : track) {
        if (reading.seconds >= 0.4)
            cents.push_back(reading.cents);
    }
    return median(cents);
}

// How far the pitch moves from the first third of the readings to the last.
double pitchDrift(const std::vector<PitchReading>& track)
{
    const auto third = track.size() / 3;
    std::vector<double> early, late;
    // Of 40 readings a third is 13: 0 to 12 are early, 39 down to 27 are late, and the middle 14
    // are unused.
    for (std::size_t i = 0; i < third; ++i) {
        early.push_back(track[i].cents);
        late.push_back(track[track.size() - 1 - i].cents);
    }
    return median(late) - median(early);
}

// The K-weighted level of 200 ms blocks, 50 ms apart, that lie between the
// bow's bite and the fade.
std::vector<double> heldLevels(const std::vector<float>& samples)
{
    // The whole recording is filtered before it is cut into blocks, so the filters have settled by
    // the first one.
    const std::vector<double> weighted = kWeighted(samples, SampleRate);
    const auto block = static_cast<std::size_t>(LevelBlockSeconds * SampleRate);
    const auto hop = block / 4;
    std::vector<double> levels;
    // Blocks of 8820 samples start every 2205: the first covers 0.15 to 0.35 s, and none ends
    // after 1.65 s.
    for (auto start = static_cast<std::size_t>(HeldFromSeconds * SampleRate);
         start + block <= static_cast<std::size_t>(FadeFromSeconds * SampleRate); start += hop)
        levels.push_back(blockLevel(weighted, start, block));
    return levels;
}

// The pitch class that aubio reads in a frame, "none" where it hears no pitch.
std::string pitchClassRead(const AubioFrame& frame)
{
    if (frame.midiKey <= 0.0)
        return "none";
    return PitchClasses[static_cast<std::size_t>(std::lround(frame.midiKey)) % PitchClasses.size()];
}

class NoteSound : public ::testing::TestWithParam<NoteFile> {};

TEST_P(NoteSound, IsMonoSixteenBitCdRateAndTwoSecondsLong)
{
    const Recording recording = record(GetParam());
    EXPECT_EQ(recording.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(recording.info.channels, 1);
    EXPECT_EQ(recording.info.samplerate, SampleRate);
    EXPECT_EQ(recording.info.frames, sf_count_t{LengthSeconds} * SampleRate);
}

TEST_P(NoteSound, SoundsWithinAMillisecondAndEndsFadedOut)
{
    const Recording recording = record(GetParam());
    ASSERT_FALSE(recording.samples.empty());
    // The threshold is relative to the note's own peak, so quiet and loud notes are held to the
    // same shape. The onset limit below comes to 44 samples.
    const double threshold = SoundThreshold * peak(recording.samples);
    const auto onset = std::ranges::find_if(recording.samples, [&](float s) { return std::fabs(s) >= threshold; });
    EXPECT_LE(onset - recording.samples.begin(), static_cast<long>(LeadInLimitSeconds * SampleRate));

    const auto tail = static_cast<long>(FadeCheckSeconds * SampleRate);
    const std::vector<float> end(recording.samples.end() - tail, recording.samples.end());
    EXPECT_LT(peak(end), threshold);
}

TEST_P(NoteSound, IsWithinThreeCentsOfItsNamesPitchAndHoldsIt)
{
    const Recording recording = record(GetParam());
    // The pitch reader is told SampleRate whatever the file says, so a file at another rate must
    // stop here.
    ASSERT_EQ(recording.info.samplerate, SampleRate);
    const std::vector<PitchReading> track = pitchTrack(recording.samples, frequencyOf(GetParam().midiKey));
    EXPECT_LE(std::fabs(centsOff(track)), PitchToleranceCents);
    EXPECT_LE(std::fabs(pitchDrift(track)), PitchDriftLimitCents);
}

TEST_P(NoteSound, HoldsItsLevelFromTheBowsBiteToTheFade)
{
    const Recording recording = record(GetParam());
    // heldLevels() takes blocks at fixed times without looking at the recording's length, so a
    // short file must stop here.
    ASSERT_EQ(recording.samples.size(), static_cast<std::size_t>(2 * SampleRate));
    const std::vector<double> levels = heldLevels(recording.samples);
    // The median stands for the held level, so one dip or swell does not move the reference it is
    // judged by.
    const double steady = median(levels);
    for (std::size_t block = 0; block < levels.size(); ++block)
        EXPECT_NEAR(levels[block], steady, LevelToleranceDb)
            << "block from " << HeldFromSeconds + static_cast<double>(block) * LevelBlockSeconds / 4 << " s";
}

// A partial other than the note's octaves that outsounds them all names
// another note: the third, a twelfth above, makes a Ré pass for a La on
// speakers that cannot give the fundamental.
TEST_P(NoteSound, HasNoPartialBesidesItsOctavesSixDecibelsAboveTheLoudestOctave)
{
    const Recording recording = record(GetParam());
    ASSERT_EQ(recording.samples.size(), static_cast<std::size_t>(2 * SampleRate));
    const auto from = static_cast<std::size_t>(SpectrumFromSeconds * SampleRate);
    const auto to = static_cast<std::size_t>(SpectrumToSeconds * SampleRate);
    const std::vector<double> spectrum =
        powerSpectrum(std::span<const float>(recording.samples).subspan(from, to - from), SpectrumSize);
    const double fundamental = frequencyOf(GetParam().midiKey);

    double loudestOctave = -1000.0;
    for (const int partial : OctavePartials)
        loudestOctave = std::max(loudestOctave, partialLevel(spectrum, SampleRate, partial * fundamental));
    for (int partial = 3; partial * fundamental <= HighestPartialHertz; ++partial) {
        if (std::ranges::find(OctavePartials, partial) != OctavePartials.end())
            continue;
        EXPECT_LE(partialLevel(spectrum, SampleRate, partial * fundamental) - loudestOctave, PartialAboveOctavesLimitDb)
            << "partial " << partial << ", at " << partial * fundamental << " Hz, against the loudest octave";
    }
}

// What a standard pitch detector makes of the file, in every frame whose
// window lies between the bow's bite and the fade: an octave off is the same
// letter, any other reading is a wrong note. The bite itself is left out,
// as in the other checks: its scratch is no note (G5's reads C in one frame).
TEST_P(NoteSound, ReadsAsItsOwnPitchClassToAubioThroughoutTheHeldNote)
{
    std::string error;
    const std::vector<AubioFrame> track = aubioPitchTrack(std::string(DATA_FOLDER) + GetParam().name + ".wav", error);
    ASSERT_TRUE(error.empty()) << error;

    constexpr double windowSeconds = static_cast<double>(AubioBufferSize) / SampleRate;
    constexpr double hopSeconds = static_cast<double>(AubioHopSize) / SampleRate;
    const std::string expected = PitchClasses[static_cast<std::size_t>(GetParam().midiKey) % PitchClasses.size()];
    int heldFrames = 0, wrongFrames = 0;
    std::ostringstream firstWrong;
    for (const AubioFrame& frame : track) {
        const double windowEnd = frame.seconds + hopSeconds;
        if (windowEnd - windowSeconds < HeldFromSeconds || windowEnd > FadeFromSeconds)
            continue;
        ++heldFrames;
        if (pitchClassRead(frame) != expected && wrongFrames++ == 0)
            firstWrong << pitchClassRead(frame) << " (MIDI key " << frame.midiKey << ") at " << frame.seconds << " s";
    }
    EXPECT_GE(heldFrames, 50);
    EXPECT_EQ(wrongFrames, 0) << "of " << heldFrames << " frames, where " << expected
                              << " is expected; the first reads " << firstWrong.str();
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
        loudness.push_back(integratedLoudness(recording.samples, SampleRate));
        const double notePeak = decibels(peak(recording.samples));
        EXPECT_LT(notePeak, PeakLimitDbfs) << note.name;
        loudestPeak = std::max(loudestPeak, notePeak);
    }
    // Pins the scale of the whole set: lowering all the notes together would keep their spread but
    // fail here.
    EXPECT_NEAR(loudestPeak, LoudestPeakDbfs, 0.1);
    const auto [quietest, loudest] = std::ranges::minmax(loudness);
    EXPECT_LE(loudest - quietest, LoudnessSpreadLu);
}

// The instrument, named in each file's comment, follows the octave alone:
// within an octave its colour tells nothing of the letter.
TEST(NoteSounds, ShareOneInstrumentWithinEachOctave)
{
    std::map<char, std::string> instrumentOfOctave;
    for (const NoteFile& note : Notes) {
        const std::string instrument = record(note).comment;
        EXPECT_FALSE(instrument.empty()) << note.name;
        // name[1] is the octave digit. try_emplace stores the instrument of the first note met, a1
        // for octave 1, and leaves it in place for later ones, which are compared with it.
        const auto known = instrumentOfOctave.try_emplace(note.name[1], instrument).first;
        EXPECT_EQ(instrument, known->second) << note.name;
    }
    EXPECT_NE(instrumentOfOctave['3'], instrumentOfOctave['4']) << "a violin cannot play D3";
}

}  // namespace
