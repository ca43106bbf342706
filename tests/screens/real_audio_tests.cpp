// The exercise screen over the real sound path, with the shipped notes: run
// under tests/media/with-pulse, which gives the program a private PulseAudio
// server whose null sink "test" the test records.
#include "U_jouer1.h"
#include "U_une.h"
#include "audio_output.h"
#include "cut_measure.h"
#include "monitor_recorder.h"
#include "report_box.h"
#include "test_windows.h"

#include <QtTest>

#include <sndfile.h>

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
    SF_INFO info{};
    SNDFILE* file = sf_open((QByteArray(DATA_FOLDER) + name + ".wav").constData(), SFM_READ, &info);
    if (!file || info.channels != 1 || info.samplerate != int(Rate))
        qFatal("%s.wav is not a mono note at 44.1 kHz", name);
    Samples samples(static_cast<std::size_t>(info.frames));
    sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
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

class RealAudioTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void playSoundsTheDrawnNoteAtItsPitch();
    void secondPressRestartsTheNoteFromItsBeginning();
    void referenceNoteCutsTheNote();

private:
    TF_une& menu() { return m_windows->menu(); }
    TF_jouer1& screen() { return m_windows->screen(); }
    void openTypeThree();
    std::size_t click(QWidget& control);
    Samples heardSince(std::size_t pressed) const;
    void listenFor(std::size_t from, std::chrono::milliseconds length) const;
    void letPlay(const Samples& note, std::size_t pressed, std::chrono::milliseconds length) const;
    static void verifyHeardSoon(std::size_t afterPress);
    void verifyPitch(const Samples& recording, std::size_t begin, std::size_t end, double expected);
    static void verifyCleanCut(const Samples& recording, std::size_t cut, const Samples& cutNote, std::size_t heard,
                               const Samples& next);

    std::optional<MonitorRecorder> m_recorder;
    std::optional<TestWindows> m_windows;
    QStringList m_reports;
    Samples m_a3 = shippedNote("a3");
    Samples m_a4 = shippedNote("a4");
};

void RealAudioTests::initTestCase()
{
    setFailureReporter([this](const QString& shown) { m_reports << shown; });
    try {
        m_recorder.emplace("test.monitor");
    } catch (const std::exception& failure) {
        QFAIL(failure.what());
    }
    // Until a short-fragment recorder has been on the monitor for two
    // seconds, the null sink renders far ahead of the clock.
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder->recorded() >= Rate * 5 / 2, 30000);
}

void RealAudioTests::init()
{
    m_reports.clear();
    m_windows.emplace(fixedClock(OpeningTime), desktopAudio(), QStringLiteral(DATA_FOLDER));
    QVERIFY(m_windows->showMenu());
}

void RealAudioTests::cleanup()
{
    m_windows.reset();
    QVERIFY2(m_reports.isEmpty(), qPrintable(m_reports.join('\n')));
}

void RealAudioTests::openTypeThree()
{
    menu().SpeedButton3->setEnabled(true);
    menu().SpeedButton3->click();
    QVERIFY(QTest::qWaitForWindowActive(&screen()));
    QCOMPARE(QString::fromStdString(m_windows->program.session.NoteName), QStringLiteral("a3"));
}

// Clicks where the user would; returns how much the recorder held then.
// The sink had played all of that before the click, whenever the
// recorder's fragments came in, so the click's sound can only come later
// and the sound before it is final.
std::size_t RealAudioTests::click(QWidget& control)
{
    const std::size_t recorded = m_recorder->recorded();
    ::click(control);
    return recorded;
}

// What the sink played from the click that returned `pressed` on.
Samples RealAudioTests::heardSince(std::size_t pressed) const
{
    return m_recorder->samplesFrom(pressed);
}

// Lets the sink play on until the recorder holds `length` of it from `from`:
// a loaded machine hands the recording over late, so a fixed wait may end
// before the sound is in.
void RealAudioTests::listenFor(std::size_t from, std::chrono::milliseconds length) const
{
    const auto wanted = static_cast<std::size_t>(Rate * length.count() / 1000);
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder->recorded() >= from + wanted, 30000);
}

// Lets `note`, played by a press at `pressed`, sound for `length`, however
// late a loaded machine starts it: the next press comes that far into it.
void RealAudioTests::letPlay(const Samples& note, std::size_t pressed, std::chrono::milliseconds length) const
{
    const auto wanted = static_cast<std::size_t>(Rate * length.count() / 1000);
    const auto playedFor = [&] {
        const Samples heard = heardSince(pressed);
        const std::size_t begin = findBeginningOf(note, heard, 0);
        return begin == NotFound ? 0 : heard.size() - begin;
    };
    QTRY_VERIFY_WITH_TIMEOUT(playedFor() >= wanted, 30000);
}

// A sound that begins `afterPress` samples into the recording from its
// press came soon.
void RealAudioTests::verifyHeardSoon(std::size_t afterPress)
{
    QVERIFY2(afterPress < Soon, qPrintable(QStringLiteral("heard %1 s after the press").arg(secondsOf(afterPress))));
}

// The pitch every 100 ms of [begin, end), within 15 cents.
void RealAudioTests::verifyPitch(const Samples& recording, std::size_t begin, std::size_t end, double expected)
{
    for (std::size_t at = begin; at + Window <= end; at += Window) {
        const double heard = pitchAt(recording, at);
        QVERIFY2(std::abs(centsBetween(heard, expected)) < 15,
                 qPrintable(QStringLiteral("%1 Hz at %2 s instead of %3 Hz")
                                .arg(heard).arg(secondsOf(at)).arg(expected)));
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
             qPrintable(QStringLiteral("a step of %1 at the cut, the notes' own %2").arg(figures.step).arg(figures.ownSteps)));
    QVERIFY2(figures.highBand <= figures.ownHighBand,
             qPrintable(QStringLiteral("%1 above 8 kHz at the cut, the notes' own %2")
                            .arg(figures.highBand).arg(figures.ownHighBand)));
}

void RealAudioTests::playSoundsTheDrawnNoteAtItsPitch()
{
    openTypeThree();
    const std::size_t pressed = click(*screen().Button1);
    listenFor(pressed, 2500ms);

    const Samples take = heardSince(pressed);
    const std::size_t start = findBeginningOf(m_a3, take, 0);
    QVERIFY2(start != NotFound, "the note's beginning never came");
    verifyHeardSoon(start);
    QVERIFY(start + m_a3.size() <= take.size());
    QCOMPARE_LT(departure(take, start, m_a3, 0, m_a3.size()), 0.01);
    verifyPitch(take, start, start + m_a3.size() - Rate / 2, A3);
}

void RealAudioTests::secondPressRestartsTheNoteFromItsBeginning()
{
    openTypeThree();
    const std::size_t pressed = click(*screen().Button1);
    letPlay(m_a3, pressed, 300ms);
    const std::size_t pressedAgain = click(*screen().Button1);
    listenFor(pressedAgain, 2500ms);

    const Samples take = heardSince(pressed);
    const std::size_t first = findBeginningOf(m_a3, take, 0);
    QVERIFY2(first != NotFound, "the note's beginning never came");
    const std::size_t pressedAt = pressedAgain - pressed;
    QVERIFY(pressedAt > first + Window);
    const std::size_t second = findBeginningOf(m_a3, take, pressedAt);
    QVERIFY2(second != NotFound, "the note did not begin again");
    verifyHeardSoon(second - pressedAt);
    // Up to the second press the note played on; from there it plays whole,
    // once: nothing of the first play is mixed in or comes after. Between
    // the two, the player closes the file and opens it again: a short
    // silence, longer on a slow machine.
    QCOMPARE_LT(departure(take, first, m_a3, 0, pressedAt - first), 0.01);
    QVERIFY(second + m_a3.size() <= take.size());
    QCOMPARE_LT(departure(take, second, m_a3, Cut, m_a3.size()), 0.01);
    QCOMPARE_LE(endAbove(take, 1), second + m_a3.size());
    verifyCleanCut(take, second, m_a3, second - first, m_a3);
}

void RealAudioTests::referenceNoteCutsTheNote()
{
    menu().CheckBox2->setChecked(true);
    openTypeThree();
    QVERIFY(screen().Button7->isVisible());
    const std::size_t pressed = click(*screen().Button1);
    letPlay(m_a3, pressed, 400ms);
    const std::size_t referencePressed = click(*screen().Button7);
    listenFor(referencePressed, 2500ms);

    const Samples take = heardSince(pressed);
    const std::size_t note = findBeginningOf(m_a3, take, 0);
    QVERIFY2(note != NotFound, "the note's beginning never came");
    const std::size_t referencePressedAt = referencePressed - pressed;
    const std::size_t reference = findBeginningOf(m_a4, take, referencePressedAt);
    QVERIFY2(reference != NotFound, "the reference note's beginning never came");
    verifyHeardSoon(reference - referencePressedAt);
    verifyPitch(take, note, referencePressedAt, A3);
    // The reference note comes through alone and the note does not come back.
    QVERIFY(reference + m_a4.size() <= take.size());
    QCOMPARE_LT(departure(take, reference, m_a4, Cut, m_a4.size()), 0.01);
    // The note's fade-out runs under the reference note's opening, and the
    // two together have the period of the lower one.
    verifyPitch(take, reference + Cut, reference + m_a4.size() - Rate / 2, A4);
    QCOMPARE_LE(endAbove(take, 1), reference + m_a4.size());
    verifyCleanCut(take, reference, m_a3, reference - note, m_a4);
}

QTEST_MAIN(RealAudioTests)
#include "real_audio_tests.moc"
