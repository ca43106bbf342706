// Answering on the violin: the real exercise screen and the real analysis of
// played notes (tools/corpus's bowed notes through PitchListener); only the
// microphone's device is a stand-in.
#include "U_jouer1.h"
#include "U_une.h"
#include "accessibility.h"
#include "audio_input.h"
#include "silent_audio.h"
#include "test_data.h"
#include "test_windows.h"
#include "violin_corpus.h"

#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <span>
#include <string>

namespace {

// The desktop's default source, played to by the test: what it plays goes
// through the listening analysis in 10 ms blocks, as a record stream hands
// them over.
class TestMicrophone : public AudioInput {
public:
    // Counted over a whole test: 0 proves that the screen never listened, 2 that it tried again
    // after a failure.
    int starts = 0;
    int stops = 0;
    bool open = false;

    // Takes over both callbacks and restarts the analysis, so that nothing heard in an earlier
    // listening carries into this one.
    void start(Reports reports, Failed failed) override
    {
        ++starts;
        open = true;
        m_reports = std::move(reports);
        m_failed = std::move(failed);
        m_listener.restart();
    }
    // The screen may call this from inside a report. Emptying m_reports is what ends the loop in
    // play().
    void stop() override
    {
        ++stops;
        open = false;
        m_reports = {};
        m_failed = {};
    }

    // Feeds the samples without waiting for real time and calls the screen directly, so a test can
    // check the outcome on its next line. Nothing is fed unless start() came first.
    void play(std::span<const float> samples)
    {
        constexpr std::size_t block = corpus::SampleRate / 100;
        for (std::size_t at = 0; at < samples.size() && m_reports; at += block) {
            // The screen may stop listening from inside, as from the real one.
            const Reports reports = m_reports;
            // The last block is cut to what remains, so a length that is no multiple of a block
            // stays within the samples.
            reports(m_listener.feed(samples.subspan(at, std::min(block, samples.size() - at))));
        }
    }
    void fail(const std::string& message)
    {
        // The callback is moved out before it is called: a second failure tells nothing until the
        // next start(), and the screen may call stop() meanwhile. `open` is left as it is, so a
        // test that finds it false knows that the screen itself called stop().
        if (auto failed = std::exchange(m_failed, {}))
            failed(message);
    }

private:
    Reports m_reports;
    Failed m_failed;
    PitchListener m_listener{corpus::SampleRate};
};

// MIDI numbers of the notes played.
constexpr int A4 = 69;
constexpr int B3 = 59;

}  // namespace

// Each test runs between init() and cleanup(), on windows and a data folder of its own. The usual
// course is openAndPlay(), waitForListening(), then m_microphone.play() or fail(), and the checks
// on the session and the labels.
class ViolinAnswerTests : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void playedNoteAnswersAsItsKeyAndShowsItsCents();
    void noteOfAnotherClassIsShownAndAnswersNothing();
    void nothingIsHeardUntilTheProgramsOwnNoteHasEnded();
    void untickedTheScreenNeverListens();
    void failureIsToldOnceKeysWorkAndTheNextNoteTriesAgain();
    void closingTheScreenClosesTheRecordStream();

private:
    TF_jouer1& screen() { return m_windows->screen(); }
    Program& program() { return m_windows->program; }
    void openAndPlay(bool tick = true);
    [[nodiscard]] bool waitForListening();

    // Declared before m_windows, as the microphone and the folder are: members are destroyed in
    // reverse order, so the windows go before what they were given.
    SilentAudio m_audio;
    TestMicrophone m_microphone;
    std::optional<QTemporaryDir> m_data;
    std::optional<TestWindows> m_windows;
};

void ViolinAnswerTests::init()
{
    // The microphone object lasts through all the tests, so its counts have to be reset for each.
    m_microphone.starts = m_microphone.stops = 0;
    m_microphone.open = false;
    m_data.emplace();
    QVERIFY(m_data->isValid());
    m_windows.emplace(fixedClock("12:00:00"), m_audio, m_data->path() + '/');
    // The program gets a pointer only; the test keeps ownership.
    program().microphone = &m_microphone;
    QVERIFY(fillDataFolder(m_data->path() + '/'));
    QVERIFY(m_windows->showMenu());
}

void ViolinAnswerTests::cleanup()
{
    // The windows were given the folder's path, so they go before the folder is deleted.
    m_windows.reset();
    m_data.reset();
}

// Type 7 asks for La, Ré, Sol or Mi.
void ViolinAnswerTests::openAndPlay(bool tick)
{
    // The tick decides whether the screen listens after a note.
    m_windows->menu().CheckBox5->setChecked(tick);
    QToolButton* button = m_windows->menu().*MenuButtonOfType[7];
    // click() does nothing on a disabled button.
    button->setEnabled(true);
    button->click();
    QVERIFY(QTest::qWaitForWindowActive(&screen()));
    click(*screen().Button1);
}

// Ends the sounding note, then lets events run in steps of 10 ms until the screen opens the
// microphone. Returns false if 5 seconds pass first.
bool ViolinAnswerTests::waitForListening()
{
    m_audio.finish();
    QDeadlineTimer deadline(5000);
    while (!m_microphone.open && !deadline.hasExpired())
        QTest::qWait(10);
    return m_microphone.open;
}

void ViolinAnswerTests::playedNoteAnswersAsItsKeyAndShowsItsCents()
{
    openAndPlay();
    QVERIFY2(waitForListening(), "never listened after the note ended");
    QVERIFY(screen().LabelEcoute->isVisible());
    QCOMPARE(screen().LabelEcoute->text(), "À l’écoute");
    // Any of four notes may be asked, so the expected verdict is worked out here: the La played is
    // right when the letter is "a", and wrong for the three others, but counts as one try in both
    // cases.
    const bool right = program().session.NoteLetter == "a";

    m_microphone.play(corpus::bowedNote(A4, 12, false, true).samples);

    QCOMPARE(program().session.TryCount, 1);
    QCOMPARE(program().session.RightCount, right ? 1 : 0);
    QCOMPARE(screen().Image2->accessibleName(), right ? "Bonne réponse" : "Mauvaise réponse");
    QCOMPARE(screen().LabelJustesse->text(), "La\u00a0: +12 cents, un peu haut");
    // What a screen reader is told: the verdict, the counts, then the cents.
    const Announcement* announcement = screen().findChild<Announcement*>();
    QVERIFY(announcement && announcement->isVisible());
    QCOMPARE(announcement->accessibleName(), QStringLiteral("%1, %2 sur 1, La\u00a0: +12 cents, un peu haut")
                                                 .arg(right ? "Bonne réponse" : "Mauvaise réponse")
                                                 .arg(right ? 1 : 0));
    // An answer ends the listening, disables the keys and moves the focus to the button that plays
    // the next note.
    QVERIFY(!m_microphone.open);
    QVERIFY(!screen().A->isEnabled());
    QCOMPARE(screen().focusWidget(), screen().Button1);
}

// Si is none of the four notes type 7 asks for: it is named on the screen, but the count of tries
// stays 0, and both the microphone and the keys remain available.
void ViolinAnswerTests::noteOfAnotherClassIsShownAndAnswersNothing()
{
    openAndPlay();
    QVERIFY(waitForListening());
    m_microphone.play(corpus::bowedNote(B3, 0, true, false).samples);
    QCOMPARE(program().session.TryCount, 0);
    QCOMPARE(screen().LabelJustesse->text(), "Entendu\u00a0: Si");
    QVERIFY(m_microphone.open);
    QVERIFY(screen().A->isEnabled());
}

void ViolinAnswerTests::nothingIsHeardUntilTheProgramsOwnNoteHasEnded()
{
    openAndPlay();
    // The note has not been finished yet: a start queued too early would show up here.
    QCoreApplication::processEvents();
    QCOMPARE(m_microphone.starts, 0);
    click(*screen().Button7);  // the reference La, through the loudspeakers
    m_audio.finish();
    QVERIFY(waitForListening());
    // Asking for a note while the screen listens must close the microphone, or the program would
    // hear itself.
    click(*screen().Button1);
    QVERIFY(!m_microphone.open);
    QCOMPARE(program().session.TryCount, 0);
}

void ViolinAnswerTests::untickedTheScreenNeverListens()
{
    openAndPlay(false);
    m_audio.finish();
    // waitForListening() would spend its 5 seconds here, since no start is expected.
    QCoreApplication::processEvents();
    QCOMPARE(m_microphone.starts, 0);
    QVERIFY(!screen().LabelEcoute->isVisible());
    QVERIFY(!screen().NiveauMicro->isVisible());
}

void ViolinAnswerTests::failureIsToldOnceKeysWorkAndTheNextNoteTriesAgain()
{
    openAndPlay();
    QVERIFY(waitForListening());
    m_microphone.fail("Aucun micro n’est disponible\u00a0: le serveur de son a refusé l’enregistrement.");
    QCOMPARE(screen().LabelEcoute->text(),
             "Aucun micro n’est disponible\u00a0: le serveur de son a refusé l’enregistrement.");
    QVERIFY(!m_microphone.open);
    // Right or wrong, the key counts as one try, so the count doesn't depend on the note asked.
    QTest::keyClick(screen().windowHandle(), Qt::Key_A);
    QCOMPARE(program().session.TryCount, 1);
    click(*screen().Button1);
    QVERIFY(waitForListening());
    // One start before the failure and one after the new note.
    QCOMPARE(m_microphone.starts, 2);

    // Four seconds of exact zeros, which the screen reports as a microphone giving no sound while
    // it keeps listening.
    std::vector<float> zeros(corpus::SampleRate * 4, 0.0f);
    m_microphone.play(zeros);
    QCOMPARE(screen().LabelEcoute->text(), "Le micro ne donne aucun son\u00a0: vérifiez qu’il n’est pas coupé.");
    // A muted microphone unmuted is heard at once.
    QVERIFY(m_microphone.open);
    m_microphone.play(corpus::bowedNote(A4, 0, false, true).samples);
    QCOMPARE(program().session.TryCount, 2);
}

void ViolinAnswerTests::closingTheScreenClosesTheRecordStream()
{
    openAndPlay();
    QVERIFY(waitForListening());
    // Closed in the middle of listening, with no answer given: only a call to stop() clears
    // `open`.
    screen().close();
    QVERIFY(!m_microphone.open);
}

QTEST_MAIN(ViolinAnswerTests)
#include "violin_answer_tests.moc"
