// Answering on the violin through the sound server: from a bowed note's
// onset at the microphone (the sink "mic" of tests/support/with-pulse or
// with-pipewire, whose monitor is the default source) to the verdict painted
// on the real exercise screen. Each note comes at a random phase of the
// server's cycle, 0.4 to 0.6 s after listening began.
//   MICROPHONE=mic tests/support/with-pipewire bench_violin "PipeWire 1024"
#include "U_jouer1.h"
#include "U_une.h"
#include "audio_input.h"
#include "audio_output.h"
#include "counted_microphone.h"
#include "monitor_recorder.h"
#include "plain_stream.h"
#include "table.h"
#include "test_windows.h"
#include "violin_corpus.h"

#include <QApplication>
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

// The answer letters at the violin's octaves, and below it.
constexpr std::array<int, 12> ViolinNotes{55, 57, 62, 64, 67, 69, 74, 76, 79, 81, 86, 88};
constexpr std::array<int, 4> LowNotes{43, 45, 50, 52};

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const std::string cell = argc > 1 ? argv[1] : "PulseAudio";
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 40;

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
    std::vector<double> violin, low;
    int missed = 0;
    for (int round = 0; round < rounds; ++round) {
        const bool isLow = round % 5 == 4;
        const int midi = isLow ? LowNotes[std::size_t(round / 5) % LowNotes.size()]
                               : ViolinNotes[std::size_t(round) % ViolinNotes.size()];
        corpus::Item note = corpus::bowedNote(midi, std::round(detune(random)), round % 3 == 0, false);
        std::vector<std::int16_t> samples;
        for (auto i = static_cast<std::size_t>((corpus::OnsetSeconds - 0.05) * corpus::SampleRate);
             i < note.samples.size(); ++i)
            samples.push_back(static_cast<std::int16_t>(std::lround(note.samples[i] * 32767)));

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
        const Clock::time_point written = Clock::now();
        std::thread writer([&] {
            int error = 0;
            pa_simple_write(bow, samples.data(), samples.size() * sizeof(std::int16_t), &error);
            pa_simple_drain(bow, &error);
        });
        const bool answered = QTest::qWaitFor(
            [&] { return windows.program.session.TryCount > tries && paint.painted.has_value(); }, 5000);
        writer.join();
        if (!answered) {
            std::fprintf(stderr, "round %d: note %d never answered; the screen shows \"%s\"\n", round, midi,
                         qPrintable(screen.LabelJustesse->text()));
            ++missed;
            continue;
        }
        const MonitorRecorder::Take take = source.since(written - std::chrono::milliseconds(50));
        const std::vector<std::int16_t> heard = source.samplesFrom(from);
        const std::size_t onset = firstAbove(heard, 0, 300);
        if (onset == heard.size() || from + onset < take.first) {
            ++missed;
            continue;
        }
        const double ms =
            std::chrono::duration<double, std::milli>(*paint.painted - take.timeOf(from + onset - take.first)).count();
        (isLow ? low : violin).push_back(ms);
    }
    pa_simple_free(bow);

    if (violin.empty())
        return 1;
    const Figures figures = figuresOf(violin);
    printRow(cell + ": violin note onset -> verdict painted, G3 up (ms)", figures, std::nullopt, "median <= 120",
             figures.median <= 120, 1);
    const double tail = p95(violin);
    printRow(cell + ": violin note onset -> verdict painted, G3 up, p95 (ms)", {tail, tail, tail}, std::nullopt,
             "<= 200", tail <= 200, 1);
    if (!low.empty())
        printRow(cell + ": violin note onset -> verdict painted, G2 to E3 (ms)", figuresOf(low), std::nullopt, "-",
                 true, 1);
    printCountRow(cell + ": notes that never answered in " + std::to_string(rounds), missed, "0", missed == 0);
    return 0;
}
