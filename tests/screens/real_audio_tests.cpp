// The exercise screen over the real sound path, with the shipped notes: run
// under tests/support/with-pulse, which gives the program a private PulseAudio
// server whose null sink "test" the test records.
#include "U_jouer1.h"
#include "U_une.h"
#include "audio_output.h"
#include "cut_measure.h"
#include "monitor_recorder.h"
#include "report_box.h"
#include "test_sounds.h"
#include "waiting.h"
#include "window_test_case.h"

#include <QtTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Samples = std::vector<std::int16_t>;

constexpr std::size_t Rate = MonitorRecorder::Rate;
constexpr std::size_t Window = Rate / 10;  // 100 ms: a stretch to match or to measure the pitch of
// The opening of a note that a cut note's fade-out overlaps.
const std::size_t Cut = cutOverlap();
constexpr std::size_t NotFound = std::size_t(-1);

// The recorder's count at a press is not quite the earliest place for its
// sound: when the press's stream comes, the null sink goes back over the
// last block it rendered ahead and renders it again with the note in it,
// and the note may then begin a few samples before that count (up to 34
// seen). The search begins two of the sink's 5 ms blocks earlier.
constexpr std::size_t Rewind = Rate / 100;

// However loaded the machine, a recording that has not come in this long
// after it was due is not coming: the wait fails instead.
constexpr auto Patience = 10s;

// The tens digit of the seconds, 4, draws a3 in type 3.
constexpr const char* OpeningTime = "10:21:47";
constexpr double A3 = 220;
constexpr double A4 = 440;

// How soon after a click its sound must be heard: far more than the output
// needs, so that a slow machine does not fail the test, and the cycles of
// the server's graph before a new stream's sound is heard. It is counted
// from the last sample recorded at the click, which may lag the sink by a
// cycle of the graph.
const std::size_t Soon = Rate / 4 + 4 * graphCycle();

Samples shippedNote(const char* name)
{
    try {
        return monoSamples(QStringLiteral(DATA_FOLDER) + name + ".wav");
    } catch (const std::exception& failure) {
        qFatal("%s", failure.what());
    }
}

std::size_t samplesIn(std::chrono::milliseconds length)
{
    return static_cast<std::size_t>(Rate * length.count() / 1000);
}

// Where in the recording a press's sound may begin at the earliest.
std::size_t earliestFor(std::size_t pressed)
{
    return pressed - std::min(pressed, Rewind);
}

// How far the recording from `at` on departs from `sound` between `begin` and
// `end`: the energy of the difference over that of the sound, 0 when
// the sound came through untouched. A mix with another sound or a shift of a
// few samples gives well over 0.1.
double departure(const Samples& recording, std::size_t at, const Samples& sound, std::size_t begin, std::size_t end)
{
    double difference = 0;
    double energy = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const double d = double(recording[at + i]) - sound[i];
        difference += d * d;
        energy += double(sound[i]) * sound[i];
    }
    return difference / energy;
}

// Where the recording, from `from` on, plays `sound` from its beginning: the
// 100 ms after its opening 15 ms come through untouched there. A sound that
// cuts another starts under the cut one's fade-out.
std::size_t findBeginningOf(const Samples& sound, const Samples& recording, std::size_t from)
{
    double energy = 0;
    for (std::size_t i = Cut; i < Cut + Window; ++i)
        energy += double(sound[i]) * sound[i];
    const double allowed = 0.01 * energy;
    for (std::size_t at = from; at + Cut + Window <= recording.size(); ++at) {
        double difference = 0;
        std::size_t i = Cut;
        for (; i < Cut + Window && difference <= allowed; ++i) {
            const double d = double(recording[at + i]) - sound[i];
            difference += d * d;
        }
        if (i == Cut + Window && difference <= allowed)
            return at;
    }
    return NotFound;
}

// The fundamental of the 100 ms from `begin`, by the cumulative mean
// normalised difference (YIN), between 60 Hz and 1 kHz.
double pitchAt(const Samples& samples, std::size_t begin)
{
    constexpr std::size_t ShortestPeriod = Rate / 1000;
    constexpr std::size_t LongestPeriod = Rate / 60;
    if (begin + Window + LongestPeriod + 1 > samples.size())
        return 0;
    std::vector<double> normalised(LongestPeriod + 2, 1.0);
    double sum = 0;
    for (std::size_t lag = 1; lag <= LongestPeriod + 1; ++lag) {
        double difference = 0;
        for (std::size_t j = begin; j < begin + Window; ++j) {
            const double d = double(samples[j]) - samples[j + lag];
            difference += d * d;
        }
        sum += difference;
        normalised[lag] = sum > 0 ? difference * double(lag) / sum : 1.0;
    }
    std::size_t lag = ShortestPeriod;
    while (lag < LongestPeriod && normalised[lag] >= 0.15)
        ++lag;
    while (lag < LongestPeriod && normalised[lag + 1] < normalised[lag])
        ++lag;
    const double before = normalised[lag - 1];
    const double after = normalised[lag + 1];
    const double bend = before - 2 * normalised[lag] + after;
    const double shift = bend > 0 ? (before - after) / (2 * bend) : 0;
    return double(Rate) / (double(lag) + shift);
}

double centsBetween(double heard, double expected)
{
    return 1200 * std::log2(heard / expected);
}

double secondsOf(std::size_t samples)
{
    return double(samples) / double(Rate);
}

}  // namespace

class RealAudioTests : public WindowTestCase {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void playSoundsTheDrawnNoteAtItsPitch();
    void secondPressRestartsTheNoteFromItsBeginning();
    void referenceNoteCutsTheNote();

private:
    void openTypeThree();
    std::size_t click(QWidget& control);
    Samples recording() const;
    void listenFor(std::size_t from, std::chrono::milliseconds length) const;
    void letPlay(const Samples& note, std::size_t pressed, std::chrono::milliseconds length) const;
    static void verifyHeardSoon(std::size_t begin, std::size_t pressed);
    void verifyPitch(const Samples& recording, std::size_t begin, std::size_t end, double expected);
    static void verifyCleanCut(const Samples& recording, std::size_t cut, const Samples& cutNote, std::size_t heard,
                               const Samples& next);
    static void verifyPromptCut(const Samples& recording, std::size_t cut, const Samples& next);

    std::optional<MonitorRecorder> m_recorder;
    Samples m_a3 = shippedNote("a3");
    Samples m_a4 = shippedNote("a4");
};

void RealAudioTests::initTestCase()
{
    catchReportsAndLinks();
    try {
        m_recorder.emplace("test.monitor");
    } catch (const std::exception& failure) {
        QFAIL(failure.what());
    }
    // Until a short-fragment recorder has been on the monitor for two
    // seconds, the null sink renders far ahead of the clock.
    listenFor(0, 2500ms);
}

void RealAudioTests::init()
{
    clearCaught();
    m_windows.emplace(fixedClock(OpeningTime), desktopAudio(), QStringLiteral(DATA_FOLDER));
    QVERIFY(m_windows->showMenu());
}

void RealAudioTests::cleanup()
{
    m_windows.reset();
    QVERIFY2(m_reports.isEmpty(), qPrintable(m_reports.join('\n')));
    QCOMPARE(m_openedSites, QList<QUrl>());
}

void RealAudioTests::openTypeThree()
{
    menu().SpeedButton3->setEnabled(true);
    menu().SpeedButton3->click();
    QVERIFY(QTest::qWaitForWindowActive(&screen()));
    QCOMPARE(QString::fromStdString(program().session.NoteName), QStringLiteral("a3"));
}

// Clicks where the user would; returns how much the recorder held then.
// The sink had played all of that before the click, whenever the
// recorder's fragments came in, so the click's sound comes about there or
// later (see Rewind).
std::size_t RealAudioTests::click(QWidget& control)
{
    const std::size_t recorded = m_recorder->recorded();
    ::click(control);
    return recorded;
}

// The whole recording so far; every place below is counted in it.
Samples RealAudioTests::recording() const
{
    return m_recorder->samplesFrom(0);
}

// Lets the sink play on until the recorder holds `length` of it from `from`:
// a loaded machine hands the recording over late, so a fixed wait may end
// before the sound is in.
void RealAudioTests::listenFor(std::size_t from, std::chrono::milliseconds length) const
{
    const std::size_t wanted = from + samplesIn(length);
    QVERIFY2(runEventsUntil([&] { return m_recorder->recorded() >= wanted; }, length + Patience),
             qPrintable(QStringLiteral("the recorder took in %1 s of the %2 s waited for")
                            .arg(secondsOf(m_recorder->recorded() - std::min(from, m_recorder->recorded())))
                            .arg(secondsOf(wanted - from))));
}

// Lets `note`, played by a press at `pressed`, sound for `length`, however
// late a loaded machine starts it: the next press comes that far into it.
// Each look searches only the places that the recording has newly made
// searchable.
void RealAudioTests::letPlay(const Samples& note, std::size_t pressed, std::chrono::milliseconds length) const
{
    std::size_t next = earliestFor(pressed);  // the first place not yet searched
    std::size_t begin = NotFound;
    const auto played = [&] {
        if (begin == NotFound) {
            const Samples heard = m_recorder->samplesFrom(next);
            const std::size_t found = findBeginningOf(note, heard, 0);
            if (found != NotFound)
                begin = next + found;
            else if (heard.size() >= Cut + Window)
                next += heard.size() - (Cut + Window) + 1;
        }
        return begin != NotFound && m_recorder->recorded() >= begin + samplesIn(length);
    };
    QVERIFY2(runEventsUntil(played, length + Patience),
             begin == NotFound ? "the note's beginning never came"
                               : "the note began but its recording stopped before it had played long enough");
}

// A sound that begins at `begin` in the recording came soon after its press.
void RealAudioTests::verifyHeardSoon(std::size_t begin, std::size_t pressed)
{
    const double late = (double(begin) - double(pressed)) / double(Rate);
    QVERIFY2(begin < pressed + Soon, qPrintable(QStringLiteral("heard %1 s after the press").arg(late)));
}

// The pitch every 100 ms of [begin, end), within 15 cents.
void RealAudioTests::verifyPitch(const Samples& recording, std::size_t begin, std::size_t end, double expected)
{
    for (std::size_t at = begin; at + Window <= end; at += Window) {
        const double heard = pitchAt(recording, at);
        QVERIFY2(
            std::abs(centsBetween(heard, expected)) < 15,
            qPrintable(QStringLiteral("%1 Hz at %2 s instead of %3 Hz").arg(heard).arg(secondsOf(at)).arg(expected)));
    }
}

// Where `next` begins at `cut`, over `cutNote` heard up to its sample
// `heard`, the wave jumps no more than the two notes' own largest steps
// around there together, and nothing louder than they have themselves comes
// above 8 kHz: the cut note fades out instead of stopping dead, which clicks.
void RealAudioTests::verifyCleanCut(const Samples& recording, std::size_t cut, const Samples& cutNote,
                                    std::size_t heard, const Samples& next)
{
    const CutFigures figures = measureCut(recording, cut, cutNote, heard, next, Cut);
    QVERIFY2(figures.step <= figures.ownSteps,
             qPrintable(
                 QStringLiteral("a step of %1 at the cut, the notes' own %2").arg(figures.step).arg(figures.ownSteps)));
    QVERIFY2(figures.highBand <= figures.ownHighBand,
             qPrintable(QStringLiteral("%1 above 8 kHz at the cut, the notes' own %2")
                            .arg(figures.highBand)
                            .arg(figures.ownHighBand)));
}

// The note cut at `cut` by `next` is silent within a cycle of the server
// and 10 ms of `next`'s first sample.
void RealAudioTests::verifyPromptCut(const Samples& recording, std::size_t cut, const Samples& next)
{
    const std::size_t overlap = overlapOf(recording, cut, next);
    QVERIFY2(overlap <= promptCut(),
             qPrintable(QStringLiteral("the cut note sounded on %1 ms under the next, %2 ms at most")
                            .arg(1000 * secondsOf(overlap))
                            .arg(1000 * secondsOf(promptCut()))));
}

void RealAudioTests::playSoundsTheDrawnNoteAtItsPitch()
{
    openTypeThree();
    const std::size_t pressed = click(*screen().Button1);
    listenFor(pressed, 2500ms);
    if (QTest::currentTestFailed())
        return;

    const Samples take = recording();
    const std::size_t start = findBeginningOf(m_a3, take, earliestFor(pressed));
    QVERIFY2(start != NotFound, "the note's beginning never came");
    verifyHeardSoon(start, pressed);
    QVERIFY(start + m_a3.size() <= take.size());
    QCOMPARE_LT(departure(take, start, m_a3, 0, m_a3.size()), 0.01);
    verifyPitch(take, start, start + m_a3.size() - Rate / 2, A3);
}

void RealAudioTests::secondPressRestartsTheNoteFromItsBeginning()
{
    openTypeThree();
    const std::size_t pressed = click(*screen().Button1);
    letPlay(m_a3, pressed, 300ms);
    if (QTest::currentTestFailed())
        return;
    const std::size_t pressedAgain = click(*screen().Button1);
    listenFor(pressedAgain, 2500ms);
    if (QTest::currentTestFailed())
        return;

    const Samples take = recording();
    const std::size_t first = findBeginningOf(m_a3, take, earliestFor(pressed));
    QVERIFY2(first != NotFound, "the note's beginning never came");
    QVERIFY(pressedAgain > first + Window);
    const std::size_t second = findBeginningOf(m_a3, take, earliestFor(pressedAgain));
    QVERIFY2(second != NotFound, "the note did not begin again");
    verifyHeardSoon(second, pressedAgain);
    // Up to the second press the note played on; from there it plays whole,
    // once: nothing of the first play is mixed in or comes after. Between
    // the two, the player closes the file and opens it again: a short
    // silence, longer on a slow machine.
    QCOMPARE_LT(departure(take, first, m_a3, 0, std::min(pressedAgain, second) - first), 0.01);
    QVERIFY(second + m_a3.size() <= take.size());
    QCOMPARE_LT(departure(take, second, m_a3, Cut, m_a3.size()), 0.01);
    QCOMPARE_LE(endAbove(take, 1), second + m_a3.size());
    verifyCleanCut(take, second, m_a3, second - first, m_a3);
    verifyPromptCut(take, second, m_a3);
}

void RealAudioTests::referenceNoteCutsTheNote()
{
    menu().CheckBox2->setChecked(true);
    openTypeThree();
    QVERIFY(screen().Button7->isVisible());
    const std::size_t pressed = click(*screen().Button1);
    letPlay(m_a3, pressed, 400ms);
    if (QTest::currentTestFailed())
        return;
    const std::size_t referencePressed = click(*screen().Button7);
    listenFor(referencePressed, 2500ms);
    if (QTest::currentTestFailed())
        return;

    const Samples take = recording();
    const std::size_t note = findBeginningOf(m_a3, take, earliestFor(pressed));
    QVERIFY2(note != NotFound, "the note's beginning never came");
    const std::size_t reference = findBeginningOf(m_a4, take, earliestFor(referencePressed));
    QVERIFY2(reference != NotFound, "the reference note's beginning never came");
    verifyHeardSoon(reference, referencePressed);
    verifyPitch(take, note, std::min(referencePressed, reference), A3);
    // The reference note comes through alone and the note does not come back.
    QVERIFY(reference + m_a4.size() <= take.size());
    QCOMPARE_LT(departure(take, reference, m_a4, Cut, m_a4.size()), 0.01);
    // The note's fade-out runs under the reference note's opening, and the
    // two together have the period of the lower one.
    verifyPitch(take, reference + Cut, reference + m_a4.size() - Rate / 2, A4);
    QCOMPARE_LE(endAbove(take, 1), reference + m_a4.size());
    verifyCleanCut(take, reference, m_a3, reference - note, m_a4);
    verifyPromptCut(take, reference, m_a4);
}

QTEST_MAIN(RealAudioTests)
#include "real_audio_tests.moc"
