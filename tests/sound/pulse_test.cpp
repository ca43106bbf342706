// Plays through a real PulseAudio server and listens to its null sink "test";
// run under tests/support/with-pulse.
#include "cut_measure.h"
#include "error_report.h"
#include "media_player.h"
#include "monitor_recorder.h"
#include "pulse_output.h"
#include "waiting.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = MonitorRecorder::Clock;

constexpr int Audible = 1000;  // the quiet part of a test tone is 8000
constexpr int Loud = 16000;    // only its opening burst reaches 26000
constexpr std::size_t GapSamples = MonitorRecorder::Rate / 50;
constexpr double Rate = MonitorRecorder::Rate;
// Far more than a sound needs to come, so that a loaded machine does not fail.
constexpr double Soon = 0.25;

MonitorRecorder* recorder = nullptr;

// A sine whose first `burst` seconds are loud, so that its beginning can be
// told from its middle.
std::shared_ptr<const Sound> tone(double hz, double seconds, int rate = 44100, int channels = 1, double burst = 0.05)
{
    auto sound = std::make_shared<Sound>();
    sound->sampleRate = rate;
    sound->channels = channels;
    const int frames = static_cast<int>(seconds * rate);
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double amplitude = t < burst ? 26000 : 8000;
        const auto value = static_cast<std::int16_t>(amplitude * std::sin(2 * std::numbers::pi * hz * t));
        for (int c = 0; c < channels; ++c)
            sound->samples.push_back(value);
    }
    return sound;
}

void writeWav(const QString& path, const Sound& sound)
{
    SF_INFO info{};
    info.samplerate = sound.sampleRate;
    info.channels = sound.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    sf_writef_short(file, sound.samples.data(), static_cast<sf_count_t>(sound.samples.size()) / sound.channels);
    sf_close(file);
}

struct Stretch {
    double begin;  // seconds from the start of the take
    double end;
};

// The stretches of the take that reach `threshold`, split at gaps of 20 ms.
std::vector<Stretch> stretches(const std::vector<std::int16_t>& samples, int threshold)
{
    std::vector<Stretch> found;
    std::size_t at = firstAbove(samples, 0, threshold);
    while (at < samples.size()) {
        std::size_t end = at + 1;
        for (std::size_t next = firstAbove(samples, end, threshold); next < samples.size() && next - end < GapSamples;
             next = firstAbove(samples, end, threshold))
            end = next + 1;
        found.push_back({static_cast<double>(at) / Rate, static_cast<double>(end) / Rate});
        at = firstAbove(samples, end, threshold);
    }
    return found;
}

double frequencyIn(const std::vector<std::int16_t>& samples, const Stretch& stretch)
{
    return frequencyOf(samples, static_cast<std::size_t>(stretch.begin * Rate),
                       static_cast<std::size_t>(stretch.end * Rate), MonitorRecorder::Rate);
}

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Where the sink is now, in samples of the recording: whatever the output
// is asked for after this is heard later.
std::size_t now()
{
    return recorder->recorded();
}

// Lets the recorder take in `seconds` of sound from its sample `from` on: a
// loaded machine hands the recording over late.
void recordFor(std::size_t from, double seconds)
{
    EXPECT_TRUE(runEventsUntil([&] { return double(recorder->recorded()) >= double(from) + seconds * Rate; }, 30s));
}

// Lets the sound asked for at the recording's sample `from` be heard for
// `seconds`, however late a loaded machine starts it. Each look reads only
// what came in since the one before.
void hearFor(std::size_t from, double seconds)
{
    std::size_t next = from;
    std::optional<std::size_t> begin;
    EXPECT_TRUE(runEventsUntil(
        [&] {
            if (!begin) {
                const std::vector<std::int16_t> heard = recorder->samplesFrom(next);
                if (const std::size_t at = firstAbove(heard, 0, Audible); at < heard.size())
                    begin = next + at;
                next += heard.size();
            }
            return begin && double(recorder->recorded() - *begin) >= seconds * Rate;
        },
        30s))
        << (begin ? "the sound stopped being recorded" : "no sound came");
}

// Lets the recording from its sample `from` on hold a sound, then `seconds`
// of silence: the sound has been cut.
void hearSilenceFor(std::size_t from, double seconds)
{
    std::size_t next = from;
    std::size_t end = 0;  // one past the last audible sample, 0 while none came
    EXPECT_TRUE(runEventsUntil(
        [&] {
            const std::vector<std::int16_t> heard = recorder->samplesFrom(next);
            if (const std::size_t last = endAbove(heard, Audible); last > 0)
                end = next + last;
            next += heard.size();
            return end > 0 && double(next - end) >= seconds * Rate;
        },
        30s))
        << (end > 0 ? "the sound did not stop" : "no sound came");
}

TEST(PulsePlayback, PlaysTheWholeFileAtItsPitchThenNotifies)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("a4.wav");
    writeWav(path, *tone(440, 0.5, 44100, 1, 0));
    MediaPlayer player(desktopAudio());
    std::optional<Clock::time_point> noticed;
    QObject::connect(&player, &MediaPlayer::notified, [&](MediaPlayer*) { noticed = Clock::now(); });
    player.FileName = path;
    player.Open();

    const std::size_t played = now();
    const Clock::time_point playedAt = Clock::now();
    player.Play();
    ASSERT_TRUE(runEventsUntil([&] { return noticed.has_value(); }, 3s));
    recordFor(played, 0.7);

    const std::vector<std::int16_t> take = recorder->samplesFrom(played);
    const std::vector<Stretch> heard = stretches(take, Audible);
    ASSERT_EQ(heard.size(), 1u);
    // How soon belongs to the benchmarks; here, only that it comes at all
    // on a loaded machine.
    EXPECT_LT(heard[0].begin, Soon);
    EXPECT_NEAR(heard[0].end - heard[0].begin, 0.5, 0.01);
    EXPECT_NEAR(frequencyIn(take, heard[0]), 440, 2);
    // Not before the sound could have played: a loaded machine only tells later.
    EXPECT_GT(secondsBetween(playedAt, *noticed), 0.45);
}

TEST(PulsePlayback, ASecondStartRestartsTheSoundFromItsBeginning)
{
    AudioOutput& output = desktopAudio();
    int firstEnded = 0;
    int secondEnded = 0;
    output.load(tone(440, 0.6));

    const std::size_t played = now();
    output.start([&] { ++firstEnded; });
    hearFor(played, 0.3);
    const std::size_t playedAgain = now();
    output.start([&] { ++secondEnded; });
    ASSERT_TRUE(runEventsUntil([&] { return secondEnded > 0; }, 3s));
    recordFor(playedAgain, 0.8);

    // One sound without a gap, whose loud opening comes twice: the second
    // play from its beginning, whole, where the first broke off.
    const std::vector<std::int16_t> take = recorder->samplesFrom(played);
    const std::vector<Stretch> heard = stretches(take, Audible);
    const std::vector<Stretch> openings = stretches(take, Loud);
    ASSERT_EQ(heard.size(), 1u);
    ASSERT_EQ(openings.size(), 2u);
    EXPECT_LT(openings[1].begin - openings[0].begin, 0.6);
    EXPECT_NEAR(heard[0].end - openings[1].begin, 0.6, 0.01);
    EXPECT_EQ(firstEnded, 0);
    EXPECT_EQ(secondEnded, 1);
}

TEST(PulsePlayback, LoadingAnotherSoundCutsThePlayingOne)
{
    AudioOutput& output = desktopAudio();
    int firstEnded = 0;
    int secondEnded = 0;
    output.load(tone(440, 1));

    const std::size_t played = now();
    output.start([&] { ++firstEnded; });
    hearFor(played, 0.3);
    output.load(tone(880, 0.4, 22050, 2));
    hearSilenceFor(played, 0.1);
    const std::size_t playedAgain = now();
    output.start([&] { ++secondEnded; });
    ASSERT_TRUE(runEventsUntil([&] { return secondEnded > 0; }, 3s));
    recordFor(playedAgain, 0.6);

    const std::vector<std::int16_t> take = recorder->samplesFrom(played);
    const std::vector<Stretch> heard = stretches(take, Audible);
    // The first sound broke off before its end, once it had played a while.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_LT(heard[0].end - heard[0].begin, 0.9);
    EXPECT_GT(heard[0].end - heard[0].begin, 0.2);
    EXPECT_NEAR(frequencyIn(take, heard[0]), 440, 2);
    EXPECT_NEAR(heard[1].end - heard[1].begin, 0.4, 0.01);
    EXPECT_NEAR(frequencyIn(take, heard[1]), 880, 4);
    EXPECT_EQ(firstEnded, 0);
    EXPECT_EQ(secondEnded, 1);
}

// A tone that swells in over its first 5 ms, as the shipped notes do: a
// note that cuts another loses its first half millisecond or so to the
// server's rewind, which must not click either.
std::shared_ptr<const Sound> swellingTone(double hz, double seconds)
{
    auto sound = std::make_shared<Sound>(*tone(hz, seconds, 44100, 1, 0));
    constexpr std::size_t Swell = 44100 / 200;
    for (std::size_t i = 0; i < Swell; ++i)
        sound->samples[i] =
            static_cast<std::int16_t>(sound->samples[i] * 0.5 * (1 - std::cos(std::numbers::pi * double(i) / Swell)));
    return sound;
}

// A cut never clicks: the cut sound fades out in a few milliseconds under
// whatever comes next. The wave never jumps by more than the two sounds' own
// largest steps together, and nothing shows above 8 kHz, where a pure tone
// has nothing but the recording's rounding. Each cut comes at a few points
// of the wave, since a cut where it crosses zero would not click anyway.
enum class CutBy { Restart, AnotherSound, Stop };

struct CutCase {
    const char* name;
    CutBy by;
};

class PulseCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(PulseCut, NeverClicks)
{
    constexpr int QuietHighBand = 40;
    const CutBy by = GetParam().by;
    AudioOutput& output = desktopAudio();
    const std::shared_ptr<const Sound> first = swellingTone(440, 1);
    const std::shared_ptr<const Sound> next = by == CutBy::AnotherSound ? swellingTone(660, 0.3) : first;
    const int allowedStep = largestStep(first->samples, 0, first->samples.size())
                          + (by == CutBy::Stop ? 0 : largestStep(next->samples, 0, next->samples.size()));
    for (double after : {0.21, 0.333, 0.457}) {
        SCOPED_TRACE(testing::Message() << "cut after " << after << " s heard");
        output.load(first);
        const std::size_t played = now();
        output.start([] {});
        hearFor(played, after);
        const std::size_t cut = now();
        if (by == CutBy::Stop) {
            output.stop();
        } else {
            if (by == CutBy::AnotherSound)
                output.load(next);
            output.start([] {});
            hearFor(cut, 0.1);
            output.stop();
        }
        hearSilenceFor(cut, 0.1);

        // Every cut heard, and the stop that ends the sound that cut.
        const std::vector<std::int16_t> take = recorder->samplesFrom(played);
        EXPECT_LE(largestStep(take, 0, take.size()), allowedStep);
        EXPECT_LT(loudestHighBand(take, 0, take.size()), QuietHighBand);
    }
}

INSTANTIATE_TEST_SUITE_P(Cuts, PulseCut,
                         ::testing::Values(CutCase{"Restart", CutBy::Restart},
                                           CutCase{"AnotherSound", CutBy::AnotherSound}, CutCase{"Stop", CutBy::Stop}),
                         [](const testing::TestParamInfo<CutCase>& info) { return info.param.name; });

// Playback streams that the server plays or waits on: all but the corked.
int runningStreamsOnServer()
{
    FILE* pactl = popen("pactl list sink-inputs", "r");
    if (!pactl)
        return -1;
    int running = 0;
    char line[512];
    while (std::fgets(line, sizeof line, pactl))
        running += std::strstr(line, "Corked: no") != nullptr;
    return pclose(pactl) == 0 ? running : -1;
}

// The output under test corks its idle stream after 200 ms; the program's
// own output, used by the tests before, after its 5 s.
bool noStreamRunsSoon()
{
    return runEventsUntil([] { return runningStreamsOnServer() == 0; }, 10s);
}

// Idle, the program leaves nothing running on the server, so the sound
// device can sleep: neither after a sound ends, nor after one is stopped,
// even at once, nor after a load with no play.
TEST(PulsePlayback, LeavesNoStreamRunningOnTheServerOnceIdle)
{
    PulseOutput output(200ms);
    int ended = 0;
    output.load(tone(440, 0.2));
    EXPECT_TRUE(noStreamRunsSoon()) << "after a load";
    output.start([&] { ++ended; });
    ASSERT_TRUE(runEventsUntil([&] { return ended == 1; }, 3s));
    EXPECT_TRUE(noStreamRunsSoon()) << "after the end";

    for (double stoppedAfter : {0.0, 0.05}) {
        const std::size_t played = now();
        output.start([&] { ++ended; });
        if (stoppedAfter > 0)
            hearFor(played, stoppedAfter);
        output.stop();
        EXPECT_TRUE(noStreamRunsSoon()) << "stopped after " << stoppedAfter << " s heard";
    }
    EXPECT_EQ(ended, 1);
}

TEST(PulseOutputWithoutServer, LoadSaysThereIsNoOutputAndConnectsOnceTheServerIsThere)
{
    const char* const server = std::getenv("PULSE_SERVER");
    ASSERT_NE(server, nullptr) << "run under tests/support/with-pulse";
    const std::string serverAddress = server;
    setenv("PULSE_SERVER", "unix:/nonexistent/pulse/native", 1);
    PulseOutput output;

    try {
        output.load(tone(440, 0.1));
        ADD_FAILURE() << "load() found a server";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(), "Aucune sortie audio n’est disponible");
    }

    setenv("PULSE_SERVER", serverAddress.c_str(), 1);
    int ended = 0;
    output.load(tone(440, 0.1));
    output.start([&] { ++ended; });
    EXPECT_TRUE(runEventsUntil([&] { return ended == 1; }, 3s));
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    MonitorRecorder monitor("test.monitor");
    recorder = &monitor;
    // The recorder's short fragments keep the sink rendering in short blocks
    // only once it has been on the monitor for two seconds.
    if (!runEventsUntil([&] { return monitor.recorded() >= MonitorRecorder::Rate * 5 / 2; }, 30s)) {
        std::fprintf(stderr, "the monitor recorded nothing for 30 s\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
