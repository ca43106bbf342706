// Answering on the violin through the sound server: from a bowed note's
// first sample at the microphone (the sink "mic" of tests/support/with-pulse
// or with-pipewire, whose monitor is the default source) to the verdict
// painted on the real exercise screen. Each note comes at a random phase of
// the server's cycle and of the record stream's fragments, 0.4 to 0.43 s
// after listening began. Split into the analysis (the same samples through
// PitchListener hop by hop: the analysis window filling and the steadiness
// window), the server and the capture (to the report reaching the GUI
// thread) and the screen (the report to the paint).
//   MICROPHONE=mic tests/support/with-pipewire bench_violin "PipeWire 1024" [ROUNDS]
#include "U_jouer1.h"
#include "U_une.h"
#include "audio_input.h"
#include "audio_output.h"
#include "counted_microphone.h"
#include "monitor_recorder.h"
#include "pitch_listener.h"
#include "plain_stream.h"
#include "table.h"
#include "test_windows.h"
#include "violin_corpus.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QtTest>

#include <pulse/error.h>
#include <pulse/simple.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <span>
#include <thread>
#include <vector>

namespace {

using Clock = MonitorRecorder::Clock;

// When the verdict picture is first painted after an answer.
class PaintClock : public QObject {
public:
    std::optional<Clock::time_point> painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted)
            painted = Clock::now();
        return false;
    }
};

double p95(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(std::ceil(0.95 * values.size())) - 1)];
}

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The first sample a 16-bit recording tells from digital silence.
constexpr int Audible = 4;

// The latest moment the sample can have been heard at the microphone: a
// server hands a cycle's or a block's samples over at once, after the last
// of them was heard, so each later sample's arrival, less the samples
// between, bounds it. Neither the server's reckoning of its latency nor its
// rendering ahead moves this before the sample existed.
Clock::time_point heardAtMicrophone(const MonitorRecorder& recorder, std::size_t sample)
{
    const std::size_t end = std::min(recorder.recorded(), sample + 4 * 8192);
    Clock::time_point latest = recorder.arrivalOf(sample);
    for (std::size_t later = sample + 1; later < end; ++later) {
        const auto between = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(double(later - sample) / MonitorRecorder::Rate));
        latest = std::min(latest, recorder.arrivalOf(later) - between);
    }
    return latest;
}

// From the bow's first sample to the end of the hop in which the analysis
// answers, after half a second of silence (the room measured): what no
// server or screen adds.
std::optional<double> analysisMs(const std::vector<std::int16_t>& samples, std::size_t bow)
{
    PitchListener listener(corpus::SampleRate);
    const std::size_t lead = corpus::SampleRate / 2;
    std::vector<float> sound(lead, 0.0f);
    for (const std::int16_t sample : samples)
        sound.push_back(float(sample) / 32767);
    for (std::size_t at = 0; at < sound.size(); at += PitchListener::HopSize) {
        const std::size_t end = std::min(at + PitchListener::HopSize, sound.size());
        if (!listener.feed(std::span(sound).subspan(at, end - at)).heard.empty())
            return 1000.0 * (double(end) - double(lead + bow)) / corpus::SampleRate;
    }
    return std::nullopt;
}

// Runs the event loop as the program's own does, until `done` or `ms` have
// passed: QTest's waits sleep up to 10 ms between their rounds of events,
// which would hold the report and the paint back as the program never is.
template <class Done>
bool runUntil(Done done, int ms)
{
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    return done();
}

struct Timing {
    double total, analysis, transport, screen;
};

std::vector<double> column(const std::vector<Timing>& timings, double Timing::*part)
{
    std::vector<double> values;
    for (const Timing& timing : timings)
        values.push_back(timing.*part);
    return values;
}

// The answer letters at the violin's octaves, and below it.
constexpr std::array<int, 12> ViolinNotes{55, 57, 62, 64, 67, 69, 74, 76, 79, 81, 86, 88};
constexpr std::array<int, 4> LowNotes{43, 45, 50, 52};

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const std::string cell = argc > 1 ? argv[1] : "PulseAudio";
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 60;

    MonitorRecorder source("mic.monitor");
    pa_simple* bow = plainStream("mic");
    TestWindows windows(systemClock(), desktopAudio(), QStringLiteral(DATA_FOLDER));
    CountedMicrophone microphone(desktopMicrophone());
    windows.program.microphone = &microphone;
    if (!windows.showMenu())
        return 1;
    windows.menu().CheckBox5->setChecked(true);
    QToolButton* exercise = windows.menu().*MenuButtonOfType[10];
    exercise->setEnabled(true);
    exercise->click();
    TF_jouer1& screen = windows.screen();
    if (!QTest::qWaitForWindowActive(&screen))
        return 1;
    PaintClock paint;
    screen.Image2->installEventFilter(&paint);
    QTest::qWait(2500);  // the sink renders far ahead until a short-fragment client has run a while

    std::mt19937 random(36);
    std::uniform_int_distribution<int> phase(0, 25);
    std::uniform_real_distribution<double> detune(-40, 40);
    std::vector<Timing> violin, low;
    int missed = 0;
    for (int round = 0; round < rounds; ++round) {
        const bool isLow = round % 5 == 4;
        const int midi = isLow ? LowNotes[std::size_t(round / 5) % LowNotes.size()]
                               : ViolinNotes[std::size_t(round) % ViolinNotes.size()];
        corpus::Item note = corpus::bowedNote(midi, std::round(detune(random)), round % 3 == 0, false);
        // 50 ms of the item's silence before the bow, so that the recording
        // shows where the note begins.
        const auto lead = static_cast<std::size_t>(std::lround((corpus::OnsetSeconds - 0.05) * corpus::SampleRate));
        const auto bowAt = static_cast<std::size_t>(std::lround(corpus::OnsetSeconds * corpus::SampleRate)) - lead;
        std::vector<std::int16_t> samples;
        for (std::size_t i = lead; i < note.samples.size(); ++i)
            samples.push_back(static_cast<std::int16_t>(std::lround(note.samples[i] * 32767)));
        const std::size_t audibleAt = firstAbove(samples, 0, Audible);
        const std::optional<double> analysis = analysisMs(samples, bowAt);
        if (audibleAt == samples.size() || audibleAt < bowAt || !analysis) {
            std::fprintf(stderr, "round %d: the analysis hears nothing in note %d\n", round, midi);
            return 1;
        }

        const int tries = windows.program.session.TryCount;
        const int starts = microphone.starts;
        click(*screen.Button1);
        if (!QTest::qWaitFor([&] { return microphone.starts > starts && microphone.seconds >= 0.4; }, 10000)) {
            std::fprintf(stderr, "round %d: never listened\n", round);
            return 1;
        }
        QTest::qWait(phase(random));
        paint.painted.reset();
        const std::size_t from = source.recorded();
        std::thread writer([&] {
            int error = 0;
            pa_simple_write(bow, samples.data(), samples.size() * sizeof(std::int16_t), &error);
            pa_simple_drain(bow, &error);
        });
        const bool answered =
            runUntil([&] { return windows.program.session.TryCount > tries && paint.painted.has_value(); }, 5000);
        writer.join();
        const std::vector<std::int16_t> heard = source.samplesFrom(from);
        const std::size_t audible = firstAbove(heard, 0, Audible);
        if (!answered || !microphone.heardAt || audible == heard.size()) {
            std::fprintf(stderr, "round %d: note %d never answered; the screen shows \"%s\"\n", round, midi,
                         qPrintable(screen.LabelJustesse->text()));
            ++missed;
            continue;
        }
        // The recording plays the written samples as they were: the bow's
        // first sample lies as far before the first audible one as in them.
        const Clock::time_point sounded = heardAtMicrophone(source, from + audible - (audibleAt - bowAt));
        const double reported = msBetween(sounded, *microphone.heardAt);
        const Timing timing{msBetween(sounded, *paint.painted), *analysis, reported - *analysis,
                            msBetween(*microphone.heardAt, *paint.painted)};
        (isLow ? low : violin).push_back(timing);
        std::fprintf(stderr, "round %d: note %d %.1f ms (analysis %.1f, server and capture %.1f, screen %.1f)\n", round,
                     midi, timing.total, timing.analysis, timing.transport, timing.screen);
    }
    pa_simple_free(bow);

    if (violin.empty())
        return 1;
    const std::vector<double> totals = column(violin, &Timing::total);
    const Figures figures = figuresOf(totals);
    printRow(cell + ": violin note onset -> verdict painted, G3 up (ms)", figures, std::nullopt, "median <= 120",
             figures.median <= 120, 1);
    const double tail = p95(totals);
    printRow(cell + ": violin note onset -> verdict painted, G3 up, p95 (ms)", {tail, tail, tail}, std::nullopt,
             "<= 200", tail <= 200, 1);
    printRow(cell + ": of which the analysis, G3 up (ms)", figuresOf(column(violin, &Timing::analysis)), std::nullopt,
             "-", true, 1);
    printRow(cell + ": of which the server and the capture, G3 up (ms)", figuresOf(column(violin, &Timing::transport)),
             std::nullopt, "-", true, 1);
    printRow(cell + ": of which the screen, report -> paint, G3 up (ms)", figuresOf(column(violin, &Timing::screen)),
             std::nullopt, "-", true, 1);
    if (!low.empty()) {
        printRow(cell + ": violin note onset -> verdict painted, G2 to E3 (ms)", figuresOf(column(low, &Timing::total)),
                 std::nullopt, "-", true, 1);
        printRow(cell + ": of which the analysis, G2 to E3 (ms)", figuresOf(column(low, &Timing::analysis)),
                 std::nullopt, "-", true, 1);
    }
    printCountRow(cell + ": notes that never answered in " + std::to_string(rounds), missed, "0", missed == 0);
    return 0;
}
