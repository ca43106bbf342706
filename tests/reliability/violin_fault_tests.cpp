// Answering on the violin when the microphone fails, on the real exercise
// screen and the real record stream: the fault is told on the listening
// indicator, no answer comes from it, keys and buttons go on answering, and
// the next « JOUER LA NOTE » listens again once the fault is gone. Each fault
// is made on a real server: the test's own PulseAudio, or under
// tests/support/with-pipewire the PipeWire it runs (which the test cannot
// kill). The virtual microphone is the sink "mic", its monitor the default
// source, as in with-pulse.
#include "U_jouer1.h"
#include "U_une.h"
#include "counted_microphone.h"
#include "pulse_output.h"
#include "pulse_server.h"
#include "test_data.h"
#include "violin_corpus.h"
#include "waiting.h"
#include "window_test_case.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>

using namespace std::chrono_literals;

namespace {

const QString Listening = QStringLiteral("À l’écoute");
const QString NoSound = QStringLiteral("Le micro ne donne aucun son\u00a0: vérifiez qu’il n’est pas coupé.");
const QString NoServer = QStringLiteral("Aucun micro n’est disponible\u00a0: le serveur de son ne répond pas.");
const QString Suspended = QStringLiteral("Aucun micro n’est disponible\u00a0: la source d’entrée est suspendue.");
const QString Interrupted =
    QStringLiteral("Aucun micro n’est disponible\u00a0: le serveur de son a interrompu l’enregistrement.");

// Beyond the screen's own bounds (3 s of zeros, 3 s for a server's answer)
// and a note's length, on a loaded machine.
constexpr auto Patience = 15s;

enum class Fault {
    Silence,          // the source gives digital zeros, as a muted microphone does
    NoMicrophone,     // the microphone gone: the server falls back to its output's monitor
    SuspendedSource,  // the source held suspended: the stream is made, no sound comes
    StreamStopped,    // the server ends the record stream, as when the source goes away
    ServerKilled,     // the server crashes while listening
    ServerFrozen,     // the server stops answering while listening
};

enum class When { BeforePress, WhileListening };

// Where the fault can be made: the server the test runs under it cannot kill.
enum class Server { Either, OwnPulseAudio };

QString pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(5000) || process.exitCode() != 0)
        return QStringLiteral("failed");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A line for the server's command socket (module-cli-protocol-unix).
bool serverCommand(const QByteArray& command)
{
    const QByteArray path = qgetenv("XDG_RUNTIME_DIR") + "/pulse/cli";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const QByteArray line = command + '\n';
    bool done = socket >= 0 && ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
             && ::write(socket, line.constData(), std::size_t(line.size())) == line.size()
             && ::shutdown(socket, SHUT_WR) == 0;
    // The server closes the connection at the end of its input, once the command has run.
    char answer[256];
    pollfd readable{socket, POLLIN, 0};
    const QDeadlineTimer deadline(5000);
    while (done && ::poll(&readable, 1, int(deadline.remainingTime())) > 0 && ::read(socket, answer, sizeof answer) > 0)
        ;
    done = done && !deadline.hasExpired();
    if (socket >= 0)
        ::close(socket);
    return done;
}

// The module that made the sink "mic".
QString microphoneModule()
{
    for (const QString& line : pactl({"list", "short", "modules"}).split('\n'))
        if (line.contains("sink_name=mic"))
            return line.section('\t', 0, 0);
    return QStringLiteral("none");
}

constexpr int A4 = 69;

}  // namespace

// Counts what the microphone tells the screen went wrong.
class ToldMicrophone : public AudioInput {
public:
    explicit ToldMicrophone(AudioInput& microphone)
        : m_microphone(microphone)
    {
    }

    int failures = 0;

    void start(Reports reports, Failed failed) override
    {
        m_microphone.start(std::move(reports), [this, failed = std::move(failed)](const std::string& message) {
            ++failures;
            failed(message);
        });
    }
    void stop() override { m_microphone.stop(); }

private:
    AudioInput& m_microphone;
};

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(When)
Q_DECLARE_METATYPE(Server)

class ViolinFaultTests : public WindowTestCase {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void faultIsToldOnceKeysAnswerAndTheNextNoteListensAgain_data();
    void faultIsToldOnceKeysAnswerAndTheNextNoteListensAgain();
    void silenceIsToldUntilSoundArrives();

private:
    bool ownServer() const { return m_server.has_value(); }
    [[nodiscard]] bool startServer();
    [[nodiscard]] bool useVirtualMicrophone();
    void make(Fault fault);
    void mend(Fault fault);
    [[nodiscard]] bool pressAndWaitForListening();
    [[nodiscard]] bool waitForIndicator(const QString& text);
    void playIntoMicrophone(const std::vector<float>& samples, const QString& name);

    QTemporaryDir m_runtime;
    std::optional<PulseServer> m_server;
    std::optional<PulseOutput> m_output;
    std::optional<CountedMicrophone> m_microphone;
    std::optional<ToldMicrophone> m_told;
    QProcess m_player;
};

void ViolinFaultTests::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    if (qEnvironmentVariable("SOUND_SERVER") != "PipeWire") {
        QVERIFY(QDir(m_runtime.path()).mkpath("home") && QDir(m_runtime.path()).mkpath("xdg"));
        QFile::setPermissions(m_runtime.filePath("xdg"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HOME", QFile::encodeName(m_runtime.filePath("home")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.filePath("xdg")));
        qputenv("PULSE_SERVER", PulseServer::address());
        m_server.emplace();
        QVERIFY(startServer());
    }
    QVERIFY(useVirtualMicrophone());

    catchReportsAndLinks();
    m_output.emplace(5s, 3s);
    m_microphone.emplace(m_output->microphone());
    // The exercise's own notes are short: the faults are in what is heard, not
    // in what is played, and each row plays two of them.
    const QString data = m_runtime.filePath("data") + '/';
    QVERIFY(QDir().mkpath(data) && copyShippedDataWithShortSounds(DATA_FOLDER, data));
    m_windows.emplace(fixedClock("12:00:00"), *m_output, data);
    m_told.emplace(*m_microphone);
    program().microphone = &*m_told;
    QVERIFY(m_windows->showMenu());
    menu().CheckBox5->setChecked(true);
    menu().CheckBox2->setChecked(true);
}

void ViolinFaultTests::cleanupTestCase()
{
    m_windows.reset();
    m_told.reset();
    m_microphone.reset();
    m_output.reset();
    m_server.reset();
}

void ViolinFaultTests::init()
{
    clearCaught();
    QVERIFY(useVirtualMicrophone());
    m_told->failures = 0;
    QToolButton* button = menu().*MenuButtonOfType[7];
    button->setEnabled(true);
    click(*button);
    QVERIFY(QTest::qWaitForWindowActive(&screen()));
}

void ViolinFaultTests::cleanup()
{
    if (m_player.state() != QProcess::NotRunning) {
        m_player.kill();
        m_player.waitForFinished(5000);
    }
    // A row that failed half-way leaves the next one a working server.
    if (m_server) {
        m_server->resume();
        if (!m_server->running())
            QVERIFY(startServer());
    }
    screen().close();
}

// With the command socket of serverCommand(), which can end a record stream
// as the desktop's sound settings do.
bool ViolinFaultTests::startServer()
{
    return m_server->start() && pactl({"load-module", "module-cli-protocol-unix"}) != "failed";
}

// The sink "mic" whose monitor is the default source, in use and awake.
bool ViolinFaultTests::useVirtualMicrophone()
{
    if (!pactl({"list", "short", "sinks"}).contains(QRegularExpression("\\smic\\s")))
        pactl({"load-module", "module-null-sink", "sink_name=mic", "rate=44100", "channels=1"});
    pactl({"suspend-sink", "mic", "0"});
    return runEventsUntil(
        [] {
            pactl({"set-default-source", "mic.monitor"});
            return pactl({"get-default-source"}) == "mic.monitor";
        },
        Patience);
}

void ViolinFaultTests::make(Fault fault)
{
    switch (fault) {
    case Fault::Silence:
        break;
    case Fault::NoMicrophone:
        QCOMPARE_NE(pactl({"unload-module", microphoneModule()}), "failed");
        QVERIFY(pactl({"get-default-source"}) != "mic.monitor");
        break;
    case Fault::SuspendedSource:
        QCOMPARE_NE(pactl({"suspend-sink", "mic", "1"}), "failed");
        break;
    case Fault::StreamStopped: {
        const QString streams = pactl({"list", "short", "source-outputs"});
        QCOMPARE(streams.count('\n'), 0);
        QVERIFY(serverCommand("kill-source-output " + streams.section('\t', 0, 0).toUtf8()));
        break;
    }
    case Fault::ServerKilled:
        m_server->kill();
        break;
    case Fault::ServerFrozen:
        m_server->pause();
        break;
    }
}

void ViolinFaultTests::mend(Fault fault)
{
    if (fault == Fault::ServerKilled)
        QVERIFY(startServer());
    if (fault == Fault::ServerFrozen)
        m_server->resume();
    QVERIFY(useVirtualMicrophone());
}

// "JOUER LA NOTE", the note to its end, then the listening after it.
bool ViolinFaultTests::pressAndWaitForListening()
{
    const int starts = m_microphone->starts;
    click(*screen().Button1);
    return runEventsUntil([&] { return m_microphone->starts > starts; }, Patience);
}

bool ViolinFaultTests::waitForIndicator(const QString& text)
{
    return runEventsUntil([&] { return screen().LabelEcoute->isVisible() && screen().LabelEcoute->text() == text; },
                          Patience);
}

void ViolinFaultTests::playIntoMicrophone(const std::vector<float>& samples, const QString& name)
{
    const QString path = m_runtime.filePath(name + ".wav");
    QVERIFY(corpus::writeWav(QFile::encodeName(path).toStdString(), samples));
    m_player.start("paplay", {"-d", "mic", path});
    QVERIFY2(m_player.waitForStarted(5000), "paplay did not start");
}

void ViolinFaultTests::faultIsToldOnceKeysAnswerAndTheNextNoteListensAgain_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<When>("when");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("toldUnderPipeWire");  // where it differs
    QTest::addColumn<Server>("server");
    QTest::newRow("a source of digital zeros")
        << Fault::Silence << When::BeforePress << NoSound << QString() << Server::Either;
    QTest::newRow("no microphone, the output's monitor instead")
        << Fault::NoMicrophone << When::BeforePress << NoSound << QString() << Server::Either;
    QTest::newRow("a suspended source") << Fault::SuspendedSource << When::BeforePress << Suspended << NoSound
                                        << Server::Either;
    QTest::newRow("a source suspended while listening")
        << Fault::SuspendedSource << When::WhileListening << Suspended << NoSound << Server::Either;
    QTest::newRow("the record stream ended by the server")
        << Fault::StreamStopped << When::WhileListening << Interrupted << QString() << Server::OwnPulseAudio;
    QTest::newRow("the server killed") << Fault::ServerKilled << When::WhileListening << NoServer << QString()
                                       << Server::OwnPulseAudio;
    QTest::newRow("the server frozen") << Fault::ServerFrozen << When::WhileListening << NoServer << QString()
                                       << Server::OwnPulseAudio;
}

void ViolinFaultTests::faultIsToldOnceKeysAnswerAndTheNextNoteListensAgain()
{
    QFETCH(Fault, fault);
    QFETCH(When, when);
    QFETCH(QString, told);
    QFETCH(QString, toldUnderPipeWire);
    QFETCH(Server, server);
    if (server == Server::OwnPulseAudio && !ownServer())
        QSKIP("the test cannot kill or freeze the server it runs under");
    // Under PipeWire a suspended sink's monitor goes on giving zeros: silence there.
    if (!ownServer() && !toldUnderPipeWire.isEmpty())
        told = toldUnderPipeWire;
    // Silence is told while listening goes on; the other faults end it.
    const int failures = told == NoSound ? 0 : 1;

    // 1. The fault, before the press or once the stream gives sound.
    if (when == When::BeforePress)
        make(fault);
    QVERIFY2(pressAndWaitForListening(), "never listened after the note");
    if (when == When::WhileListening) {
        QVERIFY2(runEventsUntil([&] { return m_microphone->reports > 0; }, Patience), "no sound before the fault");
        make(fault);
    }

    // 2. Told once, on the indicator, with no answer from it.
    QVERIFY2(waitForIndicator(told), qPrintable(screen().LabelEcoute->text()));
    QVERIFY2(m_reports.isEmpty(), qPrintable(m_reports.join('\n')));
    QCOMPARE(program().session.TryCount, 0);
    QCOMPARE(m_told->failures, failures);

    // 3. The keys answer.
    QTest::keyClick(screen().windowHandle(), Qt::Key_A);
    QCOMPARE(program().session.TryCount, 1);

    // 4. The fault gone, the next « JOUER LA NOTE » listens and a played La answers.
    mend(fault);
    QVERIFY2(pressAndWaitForListening(), "never listened again");
    QVERIFY2(runEventsUntil([&] { return m_microphone->seconds >= 0.5; }, Patience),
             qPrintable(screen().LabelEcoute->text()));
    QCOMPARE(screen().LabelEcoute->text(), Listening);
    playIntoMicrophone(corpus::bowedNote(A4, 0, false, true).samples, "la");
    QVERIFY2(runEventsUntil([&] { return program().session.TryCount == 2; }, Patience), "the La never answered");
    QVERIFY2(m_reports.isEmpty(), qPrintable(m_reports.join('\n')));
    QCOMPARE(m_told->failures, failures);
}

// A muted microphone unmuted while listening: the indicator says so again.
void ViolinFaultTests::silenceIsToldUntilSoundArrives()
{
    QVERIFY(pressAndWaitForListening());
    QVERIFY2(waitForIndicator(NoSound), qPrintable(screen().LabelEcoute->text()));
    playIntoMicrophone(corpus::bowedNote(A4, 0, false, true).samples, "la");
    QVERIFY2(waitForIndicator(Listening), qPrintable(screen().LabelEcoute->text()));
    QVERIFY2(runEventsUntil([&] { return program().session.TryCount == 1; }, Patience), "the La never answered");
}

QTEST_MAIN(ViolinFaultTests)
#include "violin_fault_tests.moc"
