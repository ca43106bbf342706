// Answering on the violin over the real sound path: the program's notes on
// the private server's sink "test", the microphone its default source. Run
// under tests/support/with-pulse or with-pipewire; the test plays corpus notes
// into the virtual microphone (the sink "mic") with paplay. With
// MICROPHONE=loudspeaker the microphone hears the program's own notes.
#include "U_jouer1.h"
#include "U_une.h"
#include "audio_input.h"
#include "audio_output.h"
#include "counted_microphone.h"
#include "test_windows.h"
#include "violin_corpus.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <string>

namespace {

constexpr int A4 = 69;
constexpr int B3 = 59;

}  // namespace

class ViolinMicrophoneTests : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void playedLaAnswersAAsItsKeyWould();
    void playedSiAnswersNothingAndIsShown();
    void theProgramsOwnNotesThroughLoudspeakersAnswerNothing();

private:
    TF_jouer1& screen() { return m_windows->screen(); }
    Program& program() { return m_windows->program; }
    [[nodiscard]] bool playAndWaitForListening();
    [[nodiscard]] bool waitForSound(double seconds);
    void playIntoMicrophone(const corpus::Item& item);
    bool loudspeakers() const { return qEnvironmentVariable("MICROPHONE") == "loudspeaker"; }

    CountedMicrophone m_microphone{desktopMicrophone()};
    QTemporaryDir m_folder;
    std::optional<TestWindows> m_windows;
    QProcess m_player;
};

void ViolinMicrophoneTests::init()
{
    QVERIFY(m_folder.isValid());
    m_windows.emplace(fixedClock("12:00:00"), desktopAudio(), QStringLiteral(DATA_FOLDER));
    program().microphone = &m_microphone;
    QVERIFY(m_windows->showMenu());
    m_windows->menu().CheckBox5->setChecked(true);
    m_windows->menu().CheckBox2->setChecked(true);
    QToolButton* button = m_windows->menu().*MenuButtonOfType[7];
    button->setEnabled(true);
    button->click();
    QVERIFY(QTest::qWaitForWindowActive(&screen()));
}

void ViolinMicrophoneTests::cleanup()
{
    if (m_player.state() != QProcess::NotRunning)
        m_player.waitForFinished(10000);
    m_windows.reset();
}

// "JOUER LA NOTE", then the note to its end and the listening after it.
bool ViolinMicrophoneTests::playAndWaitForListening()
{
    const int starts = m_microphone.starts;
    click(*screen().Button1);
    return QTest::qWaitFor([&] { return m_microphone.starts > starts && m_microphone.reports > 0; }, 10000);
}

bool ViolinMicrophoneTests::waitForSound(double seconds)
{
    return QTest::qWaitFor([&] { return m_microphone.seconds >= seconds; }, 10000);
}

void ViolinMicrophoneTests::playIntoMicrophone(const corpus::Item& item)
{
    const QString path = m_folder.filePath(QString::fromStdString(item.name) + ".wav");
    QVERIFY(corpus::writeWav(QFile::encodeName(path).toStdString(), item.samples));
    m_player.start("paplay", {"-d", "mic", path});
    QVERIFY2(m_player.waitForStarted(5000), "paplay did not start");
}

void ViolinMicrophoneTests::playedLaAnswersAAsItsKeyWould()
{
    if (loudspeakers())
        QSKIP("the microphone hears the loudspeakers here");
    QVERIFY2(playAndWaitForListening(), "never listened after the note ended");
    const bool right = program().session.NoteLetter == "a";
    playIntoMicrophone(corpus::bowedNote(A4, 12, false, true));

    QVERIFY2(QTest::qWaitFor([&] { return program().session.TryCount == 1; }, 10000), "the La never answered");
    QCOMPARE(program().session.RightCount, right ? 1 : 0);
    QCOMPARE(screen().Image2->accessibleName(), right ? "Bonne réponse" : "Mauvaise réponse");
    QVERIFY2(screen().LabelJustesse->text().contains(QRegularExpression("^La\u00a0: \\+1[0-4] cents, un peu haut$")),
             qPrintable(screen().LabelJustesse->text()));
}

void ViolinMicrophoneTests::playedSiAnswersNothingAndIsShown()
{
    if (loudspeakers())
        QSKIP("the microphone hears the loudspeakers here");
    QVERIFY(playAndWaitForListening());
    playIntoMicrophone(corpus::bowedNote(B3, 0, false, false));
    QVERIFY2(QTest::qWaitFor([&] { return screen().LabelJustesse->text() == "Entendu\u00a0: Si"; }, 10000),
             qPrintable(screen().LabelJustesse->text()));
    QCOMPARE(program().session.TryCount, 0);
}

// The reference La, heard by the microphone as well, from its press to its
// end and the second of room after.
void ViolinMicrophoneTests::theProgramsOwnNotesThroughLoudspeakersAnswerNothing()
{
    if (!loudspeakers())
        QSKIP("run with MICROPHONE=loudspeaker");
    QVERIFY(playAndWaitForListening());
    // The room measured: the listening is ready for an onset when the La comes.
    QVERIFY(waitForSound(0.5));
    const int starts = m_microphone.starts;
    click(*screen().Button7);
    QVERIFY2(QTest::qWaitFor([&] { return m_microphone.starts > starts; }, 10000),
             "never listened again after the reference note");
    QVERIFY(waitForSound(1.0));
    QCOMPARE(program().session.TryCount, 0);
    QVERIFY2(screen().LabelJustesse->text().isEmpty(), qPrintable(screen().LabelJustesse->text()));
}

QTEST_MAIN(ViolinMicrophoneTests)
#include "violin_microphone_tests.moc"
