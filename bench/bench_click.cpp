// How long after a click on "JOUER LA NOTE" the note is heard, in the real
// exercise screen with the program's own sound output, against plain
// pa_simple streams (10 ms target length) playing the same file in the same
// run: for a first press, and for a press that cuts the sounding note. The
// note counts as heard when the recorder receives its first audible sample:
// the sink's clock, rendering ahead and rewinding, places samples only to
// within a few milliseconds, either side. Run it under
// tests/media/with-pulse, which provides the null sink "test".
//
// It also prints the menu's size and widget count, for the bare reference
// program of the start-up figures.
#include "audio_output.h"
#include "clock.h"
#include "data_files.h"
#include "fonts.h"
#include "monitor_recorder.h"
#include "plain_stream.h"
#include "program.h"
#include "startup.h"
#include "table.h"

#include <QApplication>
#include <QFile>
#include <QTest>

#include <pulse/simple.h>
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = MonitorRecorder::Clock;
using Samples = std::vector<std::int16_t>;

constexpr int Presses = 30;
constexpr int ReferencePlays = 15;
constexpr auto Recorder = 5ms;
constexpr auto Settle = 2500ms;
constexpr auto BeforePress = 250ms;
constexpr auto CutAfter = 500ms;
constexpr auto AfterCut = 400ms;
constexpr auto LongestWait = 300ms;
constexpr std::size_t SignatureStart = MonitorRecorder::Rate / 50;
constexpr std::size_t Signature = MonitorRecorder::Rate / 100;
constexpr int Audible = 64;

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

Samples decoded(const QString& fileName)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(fileName).constData(), SFM_READ, &info);
    if (!file || info.channels != 1 || info.samplerate != MonitorRecorder::Rate) {
        std::fprintf(stderr, "%s: not a mono %d Hz sound\n", qPrintable(fileName), MonitorRecorder::Rate);
        std::exit(1);
    }
    Samples samples(static_cast<std::size_t>(info.frames));
    sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

bool same(std::int16_t heard, std::int16_t played)
{
    return std::abs(heard - played) <= 4 + std::abs(played) / 64;
}

// Where the sink played `note`'s first audible sample, and whether what
// followed, up to `checked` samples, was the note without a gap. The note
// is found by a stretch of its opening played back sample for sample; the
// sink may drop the first few samples of a stream that starts between two
// of its blocks, so the stretch lies a little way in.
struct Heard {
    std::optional<std::size_t> at;
    bool whole = false;
};

Heard find(const Samples& take, const Samples& note, std::size_t checked)
{
    for (std::size_t at = SignatureStart; at + Signature <= take.size(); ++at) {
        std::size_t i = 0;
        while (i < Signature && same(take[at + i], note[SignatureStart + i]))
            ++i;
        if (i < Signature)
            continue;
        const std::size_t origin = at - SignatureStart;
        std::size_t first = origin;
        while (first < at && !(std::abs(note[first - origin]) >= Audible && same(take[first], note[first - origin])))
            ++first;
        const std::size_t end = std::min({first + checked, take.size(), origin + note.size()});
        bool whole = true;
        for (std::size_t j = first; j < end && whole; ++j)
            whole = same(take[j], note[j - origin]);
        return {first, whole};
    }
    return {};
}

struct Series {
    std::vector<double> delays;
    int silent = 0;
    int dropouts = 0;

    void measure(const MonitorRecorder& recorder, Clock::time_point asked, const Samples& note,
                 Clock::duration listened)
    {
        runEventsUntil(asked + std::max<Clock::duration>(LongestWait, listened));
        const MonitorRecorder::Take take = recorder.since(asked - 20ms);
        const auto checked = static_cast<std::size_t>(MonitorRecorder::Rate * std::chrono::duration<double>(listened).count());
        const Heard heard = find(take.samples, note, checked);
        if (!heard.at) {
            ++silent;
            return;
        }
        if (!heard.whole)
            ++dropouts;
        delays.push_back(milliseconds(recorder.arrivalOf(take.first + *heard.at) - asked));
    }
};

std::size_t bytes(std::size_t samples)
{
    return samples * sizeof(std::int16_t);
}

std::size_t samplesIn(Clock::duration duration)
{
    return static_cast<std::size_t>(MonitorRecorder::Rate * std::chrono::duration<double>(duration).count());
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    useInstalledFonts();
    std::optional<MonitorRecorder> recorder;
    try {
        recorder.emplace("test.monitor", Recorder);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }

    Program program;
    program.clock = systemClock();
    program.audio = &desktopAudio();
    Windows windows = createWindows(program);
    program.DataFolder = QStringLiteral(ECOUTEL_DATA_FOLDER);
    std::printf("menu\t%d\t%d\t%lld\n", windows.menu->width(), windows.menu->height(),
                static_cast<long long>(windows.menu->findChildren<QWidget*>().size()));
    showMainMenu(*windows.menu);
    std::this_thread::sleep_for(Settle);

    TF_jouer1& screen = *windows.exercise;
    std::map<std::string, Samples> notes;
    std::vector<std::string> played;
    Series first;
    Series cut;
    for (int press = 0; press < Presses; ++press) {
        windows.menu->SpeedButton2->click();
        runEventsUntil(Clock::now() + BeforePress);
        const std::string name = program.session.NoteName;
        auto note = notes.try_emplace(name, decoded(noteSound(program.DataFolder, name))).first;
        played.push_back(name);

        Clock::time_point asked = Clock::now();
        QTest::mouseClick(screen.Button1, Qt::LeftButton);
        first.measure(*recorder, asked, note->second, CutAfter - 50ms);
        runEventsUntil(asked + CutAfter);

        asked = Clock::now();
        QTest::mouseClick(screen.Button1, Qt::LeftButton);
        cut.measure(*recorder, asked, note->second, AfterCut - 50ms);
        screen.close();
    }

    // The reference plays as a plain player does: a stream of its own for
    // each play, and a cut closes the sounding stream before opening the next.
    Series plainFirst;
    Series plainCut;
    for (int play = 0; play < ReferencePlays; ++play) {
        const Samples& note = notes.at(played[static_cast<std::size_t>(play)]);
        runEventsUntil(Clock::now() + BeforePress);
        Clock::time_point asked = Clock::now();
        pa_simple* sounding = plainStream();
        // A blocking write returns while its last 10 ms still play.
        pa_simple_write(sounding, note.data(), bytes(samplesIn(CutAfter)), nullptr);
        plainFirst.measure(*recorder, asked, note, CutAfter - 50ms);

        asked = Clock::now();
        pa_simple_free(sounding);
        pa_simple* next = plainStream();
        pa_simple_write(next, note.data(), bytes(samplesIn(AfterCut)), nullptr);
        pa_simple_drain(next, nullptr);
        pa_simple_free(next);
        plainCut.measure(*recorder, asked, note, AfterCut - 50ms);
    }

    if (first.delays.empty() || cut.delays.empty() || plainFirst.delays.empty() || plainCut.delays.empty()) {
        std::fprintf(stderr, "no sound heard: silent %d, %d, %d, %d\n", first.silent, cut.silent,
                     plainFirst.silent, plainCut.silent);
        return 1;
    }
    const auto row = [](const char* metric, const Series& program, const Series& reference) {
        const Figures figures = figuresOf(program.delays);
        const double plainMedian = figuresOf(reference.delays).median;
        printRow(metric, figures, plainMedian, "<= 0.5 x", figures.median <= 0.5 * plainMedian);
    };
    row("Click -> sound, first press (ms)", first, plainFirst);
    row("Click -> sound, press cutting a note (ms)", cut, plainCut);
    printCountRow("Silent presses in " + std::to_string(2 * Presses), first.silent + cut.silent, "0",
                  first.silent + cut.silent == 0);
    printCountRow("Presses with a dropout in " + std::to_string(2 * Presses), first.dropouts + cut.dropouts, "0",
                  first.dropouts + cut.dropouts == 0);
    std::fprintf(stderr, "plain stream: silent %d, dropouts %d in %d plays\n", plainFirst.silent + plainCut.silent,
                 plainFirst.dropouts + plainCut.dropouts, 2 * ReferencePlays);
    return 0;
}
