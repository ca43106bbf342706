// How long after Play() the note is heard, for the program's player and for a
// plain pa_simple stream (10 ms target length) playing the same file, from
// idle and as a cut-and-restart half a second into the note. Run it under
// tests/support/with-pulse, which provides the null sink "test".
#include "media_player.h"
#include "monitor_recorder.h"
#include "plain_stream.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <pulse/simple.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = MonitorRecorder::Clock;

constexpr int Plays = 10;
constexpr int Rate = MonitorRecorder::Rate;
constexpr double NoteSeconds = 0.8;
constexpr auto CutAfter = 500ms;
constexpr auto Pause = 300ms;
// The note opens with a loud burst, so that a restart in its quiet middle
// shows as clearly as a start from silence.
constexpr double BurstSeconds = 0.02;
constexpr int Loud = 16000;
constexpr auto LongestWait = 500ms;

std::vector<std::int16_t> note()
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(NoteSeconds * Rate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / Rate;
        const double amplitude = t < BurstSeconds ? 26000 : 8000;
        samples[i] = static_cast<std::int16_t>(amplitude * std::sin(2 * std::numbers::pi * 440 * t));
    }
    return samples;
}

bool writeWav(const QString& path, const std::vector<std::int16_t>& samples)
{
    SF_INFO info{};
    info.samplerate = Rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return true;
}

void runEventsUntil(Clock::time_point deadline)
{
    while (Clock::now() < deadline) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(1ms);
    }
}

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

class Series {
public:
    explicit Series(const char* name)
        : m_name(name)
    {
    }

    // Finds the note's opening burst after `asked`, once it has had time to sound.
    void measure(const MonitorRecorder& recorder, Clock::time_point asked)
    {
        runEventsUntil(asked + LongestWait);
        const MonitorRecorder::Take take = recorder.since(asked - 20ms);
        const std::size_t onset = firstAbove(take.samples, 0, Loud);
        if (onset == take.samples.size())
            ++m_silent;
        else
            m_delays.push_back(milliseconds(take.timeOf(onset) - asked));
    }

    double median() const
    {
        std::vector<double> sorted = m_delays;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? NAN : sorted[sorted.size() / 2];
    }

    void print() const
    {
        const auto [least, most] = std::minmax_element(m_delays.begin(), m_delays.end());
        std::printf("%-34s min %6.2f  median %6.2f  max %6.2f ms   silent %d/%d\n", m_name,
                    m_delays.empty() ? NAN : *least, median(), m_delays.empty() ? NAN : *most, m_silent,
                    Plays);
    }

    int silent() const { return m_silent; }

private:
    const char* m_name;
    std::vector<double> m_delays;
    int m_silent = 0;
};

std::size_t bytes(std::size_t samples)
{
    return samples * sizeof(std::int16_t);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::optional<MonitorRecorder> recorder;
    try {
        recorder.emplace("test.monitor");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }

    const std::vector<std::int16_t> samples = note();
    QTemporaryDir folder;
    const QString path = folder.filePath("a4.wav");
    if (!writeWav(path, samples))
        return 1;

    pa_simple* plain = plainStream();

    MediaPlayer player(desktopAudio());
    player.FileName = path;
    std::this_thread::sleep_for(2500ms);  // the sink settles into short blocks

    Series playerStart("player, from idle");
    Series plainStart("plain pa_simple, from idle");
    Series playerRestart("player, cut and restart");
    Series plainRestart("plain pa_simple, cut and restart");
    std::vector<double> opens;
    const std::size_t cutSamples = static_cast<std::size_t>(Rate * std::chrono::duration<double>(CutAfter).count());

    for (int play = 0; play < Plays; ++play) {
        player.Open();
        Clock::time_point asked = Clock::now();
        player.Play();
        playerStart.measure(*recorder, asked);
        runEventsUntil(asked + std::chrono::duration_cast<Clock::duration>(NoteSeconds * 1s) + Pause);

        asked = Clock::now();
        pa_simple_write(plain, samples.data(), bytes(samples.size()), nullptr);
        pa_simple_drain(plain, nullptr);
        plainStart.measure(*recorder, asked);
        runEventsUntil(Clock::now() + Pause);

        player.Open();
        const Clock::time_point first = Clock::now();
        player.Play();
        runEventsUntil(first + CutAfter);
        const Clock::time_point opening = Clock::now();
        player.Open();
        asked = Clock::now();
        player.Play();
        opens.push_back(milliseconds(asked - opening));
        playerRestart.measure(*recorder, asked);
        runEventsUntil(asked + std::chrono::duration_cast<Clock::duration>(NoteSeconds * 1s) + Pause);

        // A blocking write returns while its last 10 ms still play: cut there.
        pa_simple_write(plain, samples.data(), bytes(cutSamples), nullptr);
        asked = Clock::now();
        pa_simple_flush(plain, nullptr);
        pa_simple_write(plain, samples.data(), bytes(samples.size()), nullptr);
        pa_simple_drain(plain, nullptr);
        plainRestart.measure(*recorder, asked);
        runEventsUntil(Clock::now() + Pause);
    }
    pa_simple_free(plain);

    std::printf("Time from the call to the note's first sample at the sink, %d plays each:\n", Plays);
    playerStart.print();
    plainStart.print();
    playerRestart.print();
    plainRestart.print();
    std::sort(opens.begin(), opens.end());
    std::printf("player Open() before the restart: median %.2f ms\n", opens[opens.size() / 2]);
    // Both start within about a millisecond here, where the recording is
    // only good to about half of one: read the ratio with the differences.
    std::printf("ratio player/plain medians: from idle %.2f, restart %.2f (goal <= 0.5)\n",
                playerStart.median() / plainStart.median(), playerRestart.median() / plainRestart.median());
    std::printf("player minus plain medians: from idle %+.2f ms, restart %+.2f ms\n",
                playerStart.median() - plainStart.median(), playerRestart.median() - plainRestart.median());
    return playerStart.silent() + playerRestart.silent() == 0 ? 0 : 2;
}
