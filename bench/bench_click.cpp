// How long after a click on "JOUER LA NOTE" the note is heard, in the real
// exercise screen with the program's own sound output, and how cleanly a
// press that cuts the sounding note cuts it. The peer is a plain pa_simple
// stream connected before the click, asking for the target length the
// program's notes ask for (PulseOutput::TargetLength), playing the
// notes of the same exercise in the same run from a click on the same
// button of an identical window: it runs, waiting
// for data, so its note is heard at the server's next block or cycle, the
// server's floor. One opened for each play, as a simple player does, is
// shown too. Presses come at a random phase of the sink's blocks, as a
// person's clicks do. A first press is held down a moment, as a person's
// is, and timed from its release, where the button acts; a press that cuts
// a note is a quick click on both sides, since the peer's blocking write
// returns only as its note ends. The two sides take turns, one press each,
// alternating which goes first.
//
// A note counts as heard where the recording plays its sample 0: found by
// correlation with a stretch of its opening, which tolerates the server's
// resampling and channel gain, and timed from the recording's own sample
// count, which places a sample to a fraction of a millisecond. A play not
// found is silent, and counts as a failure of its side. Run it under tests/support/with-pulse or
// tests/support/with-pipewire, which provide the null sink "test"; the first
// argument names the server in the table, the second how many rounds to
// take (60 unless told).
//
// It also prints the menu's size and widget count, for the bare reference
// program of the start-up figures.
#include "U_jouer1.h"
#include "U_une.h"
#include "audio_output.h"
#include "clock.h"
#include "cut_measure.h"
#include "data_files.h"
#include "monitor_recorder.h"
#include "plain_stream.h"
#include "program.h"
#include "pulse_output.h"
#include "startup.h"
#include "table.h"
#include "test_sounds.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <pulse/simple.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = MonitorRecorder::Clock;
using Samples = std::vector<std::int16_t>;

constexpr int DefaultRounds = 60;
// On PipeWire, a desktop recorder's fragments, no shorter than the desktop's
// cycle of 1024 samples at 44.1 kHz (23.2 ms): shorter ones would ask the
// graph for cycles shorter than a desktop runs at, whatever the playing
// streams ask. On PulseAudio, short ones keep the null sink rendering in
// blocks of about a millisecond, the floor the streams are measured against.
std::chrono::milliseconds recorderFragment()
{
    return graphCycle() > 0 ? 25ms : 1ms;
}
constexpr auto Settle = 2500ms;
constexpr auto BeforePress = 250ms;
constexpr auto HeldDown = 80ms;
constexpr std::size_t Rate = MonitorRecorder::Rate;
// A cut note sounds on under the next for as long as the server may have
// taken it ahead: up to three cycles of PipeWire's graph, a tunnel's 100 ms
// and more. The waits and the stretch that finds a note lie past it.
const Clock::duration Overlap = std::chrono::microseconds(cutOverlap() * 1'000'000 / Rate);
const Clock::duration CutAfter = 500ms + 2 * Overlap;
const Clock::duration AfterCut = 400ms + 2 * Overlap;
const Clock::duration LongestWait = 300ms + 2 * Overlap;
// The peer's stream runs before its click, as the program's ready stream has
// by its first press: a note written before the server has started a new
// stream plays at the stream's first cycle, a cycle sooner than on a stream
// that runs, whose next cycle the server fills a cycle ahead. At PipeWire's
// long cycles 250 ms is too short for the server to start it.
const Clock::duration PeerRunsFor =
    std::max<Clock::duration>(BeforePress, std::chrono::microseconds(8 * graphCycle() * 1'000'000 / Rate));
const std::size_t SignatureStart = std::max(Rate / 25, cutOverlap() + Rate / 100);
constexpr std::size_t Signature = Rate / 100;
constexpr double Matching = 0.97;
constexpr double Whole = 0.9;

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

void runEventsUntil(Clock::time_point deadline)
{
    while (Clock::now() < deadline) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(1ms);
    }
}

// A wait of up to 25 ms or a cycle of PipeWire's graph, whichever is
// longer: longer than a block of PulseAudio's sink, so that presses do not
// lock to the server's clock.
void randomPhase()
{
    static std::mt19937 random{std::random_device{}()};
    const int longest = std::max<int>(25'000, int(graphCycle() * 1'000'000 / Rate));
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, longest - 1)(random)));
}

// A person holds the button down a moment before letting go, and the
// button acts when let go: what the press itself sets off (the focus moving
// to the button, its look) is over by then. The time it was let go.
Clock::time_point pressAndRelease(QWidget* button)
{
    QTest::mousePress(button, Qt::LeftButton);
    runEventsUntil(Clock::now() + HeldDown);
    randomPhase();
    const Clock::time_point released = Clock::now();
    QTest::mouseRelease(button, Qt::LeftButton);
    return released;
}

Samples decoded(const QString& fileName)
{
    try {
        return monoSamples(fileName);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        std::exit(1);
    }
}

// How alike `length` samples of the take from `at` and of the note from
// `from` are, whatever the gain: 1 when one is the other scaled. `gain` gets
// the take's level over the note's.
double likeness(const Samples& take, std::size_t at, const Samples& note, std::size_t from, std::size_t length,
                double* gain = nullptr)
{
    double product = 0;
    double takeEnergy = 0;
    double noteEnergy = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const double heard = take[at + i];
        const double played = note[from + i];
        product += heard * played;
        takeEnergy += heard * heard;
        noteEnergy += played * played;
    }
    if (gain)
        *gain = noteEnergy > 0 ? product / noteEnergy : 0;
    return takeEnergy > 0 && noteEnergy > 0 ? product / std::sqrt(takeEnergy * noteEnergy) : 0;
}

// Where the take plays `note` from its sample 0, and whether what followed,
// up to `checked` samples, was the note without a gap, 10 ms at a time. A
// note that cuts another begins under the cut one's fade-out and may lose
// its first half millisecond to the server's rewind: the stretch that finds
// it lies past the overlap, 40 ms in at least.
struct Heard {
    std::optional<std::size_t> origin;
    double gain = 1;
    bool whole = false;
};

Heard find(const Samples& take, const Samples& note, std::size_t checked)
{
    // The best match, not the first: a note is nearly periodic, and a
    // stretch of it is also much like the same stretch some periods later.
    std::optional<std::size_t> best;
    double bestLikeness = Matching;
    for (std::size_t at = SignatureStart; at + Signature <= take.size(); ++at) {
        const double alike = likeness(take, at, note, SignatureStart, Signature);
        if (alike >= bestLikeness) {
            bestLikeness = alike;
            best = at;
        }
    }
    if (!best)
        return {};
    Heard heard;
    heard.origin = *best - SignatureStart;
    likeness(take, *best, note, SignatureStart, Signature, &heard.gain);
    const std::size_t end = std::min({*heard.origin + checked, take.size(), *heard.origin + note.size()});
    heard.whole = true;
    for (std::size_t from = SignatureStart; *heard.origin + from + Signature <= end && heard.whole; from += Signature)
        heard.whole = likeness(take, *heard.origin + from, note, from, Signature) >= Whole;
    return heard;
}

// The presses of one kind on one side, and where each note was heard.
struct Series {
    std::vector<double> delays;
    int silent = 0;
    int dropouts = 0;
    MonitorRecorder::Take take;
    Heard last;

    void measure(const MonitorRecorder& recorder, Clock::time_point asked, const Samples& note,
                 Clock::duration listened)
    {
        runEventsUntil(asked + std::max<Clock::duration>(LongestWait, listened));
        take = recorder.since(asked - 20ms);
        last =
            find(take.samples, note, static_cast<std::size_t>(Rate * std::chrono::duration<double>(listened).count()));
        if (!last.origin) {
            ++silent;
            return;
        }
        if (!last.whole)
            ++dropouts;
        delays.push_back(milliseconds(take.timeOf(*last.origin) - asked));
    }

    int failures() const { return silent + dropouts; }
};

// How the cut went, as its figures over the two notes' own, scaled by the
// level the server gave them, and how long the cut note sounded on under the
// next one.
struct Cuts {
    std::vector<double> steps;
    std::vector<double> highBands;
    std::vector<double> overlaps;

    void measure(const Series& sounding, const Series& cutting, const Samples& note)
    {
        if (!sounding.last.origin || !cutting.last.origin)
            return;
        const std::size_t cut = *cutting.last.origin;
        const std::size_t heard = cutting.take.first + cut - (sounding.take.first + *sounding.last.origin);
        if (heard >= note.size())
            return;
        const CutFigures figures = measureCut(cutting.take.samples, cut, note, heard, note, cutOverlap());
        const double gain = std::abs(cutting.last.gain);
        steps.push_back(figures.step / (gain * figures.ownSteps));
        highBands.push_back(figures.highBand / (gain * figures.ownHighBand));
        overlaps.push_back(1000.0 * double(overlapOf(cutting.take.samples, cut, note, cutting.last.gain)) / Rate);
    }
};

std::size_t bytes(std::size_t samples)
{
    return samples * sizeof(std::int16_t);
}

// Stands for the sound server in the peer's window, which plays nothing of
// its own.
class NoSound : public AudioOutput {
public:
    void load(std::shared_ptr<const Sound>) override {}
    void start(std::function<void()>) override {}
    void stop() override {}
};

std::size_t samplesIn(Clock::duration duration)
{
    return static_cast<std::size_t>(Rate * std::chrono::duration<double>(duration).count());
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string server = argc > 1 ? argv[1] : "PulseAudio";
    // Each round is one of our presses and one of each peer's plays.
    const int Rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : DefaultRounds;
    QApplication application(argc, argv);
    prepareApplication();
    std::optional<MonitorRecorder> recorder;
    try {
        recorder.emplace("test.monitor", recorderFragment());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }

    Program program;
    program.clock = systemClock();
    program.audio = &desktopAudio();
    TF_une& menu = program.F_une();
    TF_jouer1& screen = program.F_jouer1();
    program.DataFolder = QStringLiteral(DATA_FOLDER);
    std::printf("menu\t%d\t%d\t%lld\n", menu.width(), menu.height(),
                static_cast<long long>(menu.findChildren<QWidget*>().size()));
    showMainMenu(menu);
    std::this_thread::sleep_for(Settle);

    // The peer plays from a click on the same button of a window just like
    // ours: the exercise screen of a second program that makes no sound of
    // its own, whose "JOUER LA NOTE" plays the peer instead. A button
    // repaints itself before it tells of a click, in a time that grows with
    // its size and look: both sides pay the same way through Qt, and differ
    // only in what they do with the click.
    NoSound noSound;
    Program peerProgram;
    peerProgram.clock = systemClock();
    peerProgram.audio = &noSound;
    TF_une& peerMenu = peerProgram.F_une();
    QPushButton& peerButton = *peerProgram.F_jouer1().Button1;
    peerProgram.DataFolder = program.DataFolder;
    QObject::disconnect(&peerButton, &QPushButton::clicked, nullptr, nullptr);
    std::function<void()> peerPlays;
    QObject::connect(&peerButton, &QPushButton::clicked, [&] { peerPlays(); });
    const auto clickPeer = [&](std::function<void()> plays) {
        peerPlays = std::move(plays);
        QTest::mouseClick(&peerButton, Qt::LeftButton);
    };
    const auto pressPeer = [&](std::function<void()> plays) {
        peerPlays = std::move(plays);
        return pressAndRelease(&peerButton);
    };

    std::map<std::string, Samples> notes;
    const auto noteOf = [&](const Program& drawing) -> const Samples& {
        const std::string& name = drawing.session.NoteName;
        return notes.try_emplace(name, decoded(noteSound(drawing.DataFolder, name))).first->second;
    };

    Series first;
    Series cut;
    Cuts cuts;
    const auto ourTurn = [&] {
        menu.SpeedButton2->click();
        runEventsUntil(Clock::now() + BeforePress);
        const Samples& note = noteOf(program);

        Clock::time_point asked = pressAndRelease(screen.Button1);
        first.measure(*recorder, asked, note, CutAfter - 50ms);
        runEventsUntil(asked + CutAfter);

        randomPhase();
        asked = Clock::now();
        QTest::mouseClick(screen.Button1, Qt::LeftButton);
        cut.measure(*recorder, asked, note, AfterCut - 50ms);
        cuts.measure(first, cut, note);
        // The note plays on after the screen closes: it ends before the
        // peer's turn, which would otherwise play over it.
        runEventsUntil(asked + std::chrono::microseconds(note.size() * 1'000'000 / Rate) + 2 * Overlap);
        screen.close();
    };

    // The fairest peer: a stream connected before the click, asking what
    // the program's notes ask, whose cut flushes it and writes the next
    // note. A blocking write returns while its last target length still
    // plays.
    Series connectedFirst;
    Series connectedCut;
    Cuts connectedCuts;
    // A plain player: a stream of its own for each play, and a cut closes
    // the sounding stream before opening the next.
    Series perPlayFirst;
    Series perPlayCut;
    const auto peerTurn = [&] {
        peerMenu.SpeedButton2->click();
        runEventsUntil(Clock::now() + BeforePress);
        const Samples& note = noteOf(peerProgram);
        pa_simple* sounding = plainStream(nullptr, PulseOutput::TargetLength);
        runEventsUntil(Clock::now() + PeerRunsFor);
        Clock::time_point asked =
            pressPeer([&] { pa_simple_write(sounding, note.data(), bytes(samplesIn(CutAfter)), nullptr); });
        connectedFirst.measure(*recorder, asked, note, CutAfter - 50ms);

        randomPhase();
        asked = Clock::now();
        clickPeer([&] {
            pa_simple_flush(sounding, nullptr);
            pa_simple_write(sounding, note.data(), bytes(samplesIn(AfterCut)), nullptr);
        });
        pa_simple_drain(sounding, nullptr);
        pa_simple_free(sounding);
        connectedCut.measure(*recorder, asked, note, AfterCut - 50ms);
        connectedCuts.measure(connectedFirst, connectedCut, note);

        runEventsUntil(Clock::now() + BeforePress);
        asked = pressPeer([&] {
            sounding = plainStream(nullptr, PulseOutput::TargetLength);
            pa_simple_write(sounding, note.data(), bytes(samplesIn(CutAfter)), nullptr);
        });
        perPlayFirst.measure(*recorder, asked, note, CutAfter - 50ms);

        randomPhase();
        asked = Clock::now();
        pa_simple* next = nullptr;
        clickPeer([&] {
            pa_simple_free(sounding);
            next = plainStream(nullptr, PulseOutput::TargetLength);
            pa_simple_write(next, note.data(), bytes(samplesIn(AfterCut)), nullptr);
        });
        pa_simple_drain(next, nullptr);
        pa_simple_free(next);
        perPlayCut.measure(*recorder, asked, note, AfterCut - 50ms);
        peerProgram.F_jouer1().close();
    };

    // Turns, as the start-up figures take them: a change of load on the
    // machine falls on both sides alike. Which side goes first alternates.
    for (int round = 0; round < Rounds; ++round) {
        if (round % 2 == 0) {
            ourTurn();
            peerTurn();
        } else {
            peerTurn();
            ourTurn();
        }
    }

    const auto median = [](const std::vector<double>& values) {
        return values.empty() ? std::optional<double>() : std::optional<double>(figuresOf(values).median);
    };
    const auto row = [&](const std::string& metric, const std::vector<double>& values,
                         const std::vector<double>& reference, const std::string& goal, auto met) {
        if (values.empty()) {
            printCountRow(server + ": " + metric + ", none heard", 0, goal, false);
            return;
        }
        const Figures figures = figuresOf(values);
        const std::optional<double> peer = median(reference);
        printRow(server + ": " + metric, figures, peer, goal, met(figures, peer));
    };
    // Nothing plays before the server's next block or cycle, which is where
    // the running peer's note plays: the goal is to come near it.
    const auto nearFloor = [](const Figures& figures, std::optional<double> peer) {
        return peer && figures.median <= 1.2 * *peer;
    };
    const auto clean = [](const Figures& figures, std::optional<double>) { return figures.max <= 1; };
    const auto shown = [](const Figures&, std::optional<double>) { return true; };
    row("click -> sound, first press (ms)", first.delays, connectedFirst.delays, "<= 1.2 x floor", nearFloor);
    row("click -> sound, press cutting a note (ms)", cut.delays, connectedCut.delays, "<= 1.2 x floor", nearFloor);
    row("plain stream per play (pa_simple), first play (ms)", perPlayFirst.delays, {}, "-", shown);
    row("plain stream per play (pa_simple), cutting play (ms)", perPlayCut.delays, {}, "-", shown);
    printCountRow(server + ": silent presses in " + std::to_string(2 * Rounds), first.silent + cut.silent, "0",
                  first.silent + cut.silent == 0);
    printCountRow(server + ": presses with a dropout in " + std::to_string(2 * Rounds), first.dropouts + cut.dropouts,
                  "0", first.dropouts + cut.dropouts == 0);
    printCountRow(server + ": connected plain stream, plays silent or with a dropout in " + std::to_string(2 * Rounds),
                  connectedFirst.failures() + connectedCut.failures(), "-", true);
    printCountRow(server + ": plain stream per play, plays silent or with a dropout in " + std::to_string(2 * Rounds),
                  perPlayFirst.failures() + perPlayCut.failures(), "-", true);
    row("cut, largest step (x the notes' own)", cuts.steps, connectedCuts.steps, "max <= 1", clean);
    row("cut, loudest 2 ms above 8 kHz (x the notes' own)", cuts.highBands, connectedCuts.highBands, "max <= 1", clean);
    // The peer's flush drops its note at once, clicking: no reference.
    const double promptly = 1000.0 * double(promptCut()) / Rate;
    char prompt[64];
    std::snprintf(prompt, sizeof prompt, "max <= %.1f (a cycle + 10 ms)", promptly);
    row("cut, overlap: new note's first sample -> cut note's last (ms)", cuts.overlaps, {}, prompt,
        [&](const Figures& figures, std::optional<double>) { return figures.max <= promptly; });
    return 0;
}
