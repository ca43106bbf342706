// The desktop's record stream when its server misbehaves: each fault is
// told once, in French, within a bound, and listening works again at the
// next start once the notes have connected again. A private PulseAudio
// server that the test kills, freezes and starts again.
#include "audio_input.h"
#include "error_report.h"
#include "pulse_output.h"
#include "pulse_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

// QtTest calls init() before and cleanup() after each private slot that is a test, so every test
// gets a new PulseOutput, while the server object and the runtime folder are shared by the whole
// run.
class MicrophoneFaultTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noServerIsToldOnce();
    void noConnectionYetIsToldAtOnce();
    void serverGoneMidListeningIsToldOnceAndTheNextStartListensAgain();
    void frozenServerIsToldWithinTheBound();
    void stopClosesTheRecordStream();

private:
    void startListening();
    [[nodiscard]] bool connect();
    [[nodiscard]] bool waitForSound();
    int recordStreams();

    // Declared before m_server and so destroyed after it: the server is gone before its folder is
    // removed.
    QTemporaryDir m_runtime;
    PulseServer m_server;
    std::optional<PulseOutput> m_output;
    int m_reports = 0;
    std::vector<std::string> m_failures;
};

void MicrophoneFaultTests::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    QVERIFY(QDir(m_runtime.path()).mkpath("home") && QDir(m_runtime.path()).mkpath("xdg"));
    // The runtime folder must be open to its owner alone, and mkpath() leaves the mode to the
    // umask.
    QFile::setPermissions(m_runtime.filePath("xdg"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", QFile::encodeName(m_runtime.filePath("home")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.filePath("xdg")));
}

void MicrophoneFaultTests::init()
{
    // Set again for each test, because noServerIsToldOnce() points it at a path with no server.
    qputenv("PULSE_SERVER", PulseServer::address());
    m_reports = 0;
    m_failures.clear();
    m_output.emplace(5s, 3s);
}

void MicrophoneFaultTests::cleanup()
{
    // The output closes before the server is killed, so that the teardown is not itself a lost
    // connection. The kill also ends a server still frozen by a failed check, since SIGKILL works
    // on a stopped process.
    m_output.reset();
    if (m_server.running())
        m_server.kill();
}

void MicrophoneFaultTests::startListening()
{
    // Messages are appended, not replaced, so a fault told twice shows as a size of 2.
    m_output->microphone().start([this](const ListeningReport&) { ++m_reports; },
                                 [this](const std::string& message) { m_failures.push_back(message); });
}

// What a press on « JOUER LA NOTE » does first: the notes' connection.
bool MicrophoneFaultTests::connect()
{
    try {
        // 441 zero samples at 44100 Hz are 10 ms of silence: enough to make load() connect, with
        // nothing to hear.
        m_output->load(std::make_shared<Sound>(Sound{44100, 1, std::vector<std::int16_t>(441)}));
        return true;
    } catch (const Failure&) {
        return false;
    }
}

bool MicrophoneFaultTests::waitForSound()
{
    // Counts from the present value, so reports from an earlier start do not pass for new sound:
    // with 7 so far, it waits for the eighth.
    const int before = m_reports;
    return QTest::qWaitFor([&] { return m_reports > before; }, 5000);
}

int MicrophoneFaultTests::recordStreams()
{
    QProcess pactl;
    pactl.start("pactl", {"list", "short", "source-outputs"});
    // -1 equals no expected count, so a pactl that hangs is not taken for "no streams".
    if (!pactl.waitForFinished(5000))
        return -1;
    // The short list has one line per record stream, so newlines count streams.
    return int(pactl.readAllStandardOutput().count('\n'));
}

void MicrophoneFaultTests::noServerIsToldOnce()
{
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    QVERIFY(!connect());
    startListening();
    QVERIFY(QTest::qWaitFor([&] { return !m_failures.empty(); }, 5000));
    QCOMPARE(m_failures,
             std::vector<std::string>{"Aucun micro n’est disponible\u00a0: le serveur de son ne répond pas."});
}

void MicrophoneFaultTests::noConnectionYetIsToldAtOnce()
{
    QVERIFY(m_server.start());
    startListening();
    // No event loop runs between the start and this comparison, so the message must have arrived
    // by the time start() returns.
    QCOMPARE(m_failures,
             std::vector<std::string>{"Aucun micro n’est disponible\u00a0: le serveur de son ne répond pas."});
    QVERIFY(connect());
    startListening();
    QVERIFY2(waitForSound(), "no sound once the notes had connected");
    // Still the one message from the first start: the second start, on the same output, added
    // none.
    QCOMPARE(m_failures.size(), 1u);
}

void MicrophoneFaultTests::serverGoneMidListeningIsToldOnceAndTheNextStartListensAgain()
{
    QVERIFY(m_server.start());
    QVERIFY(connect());
    startListening();
    QVERIFY2(waitForSound(), m_failures.empty() ? "no sound from the default source" : m_failures.front().c_str());
    m_server.kill();
    QVERIFY(QTest::qWaitFor([&] { return !m_failures.empty(); }, 5000));
    QCOMPARE(m_failures.size(), 1u);
    QCOMPARE(m_failures.front(), "Aucun micro n’est disponible\u00a0: le serveur de son ne répond pas.");

    // The new server listens at the same address, so the same PulseOutput can reach it through a
    // new load().
    QVERIFY(m_server.start());
    QVERIFY(connect());
    startListening();
    QVERIFY2(waitForSound(), "no sound once the server was back");
    QCOMPARE(m_failures.size(), 1u);
}

void MicrophoneFaultTests::frozenServerIsToldWithinTheBound()
{
    QVERIFY(m_server.start());
    QVERIFY(connect());
    // Frozen only after connecting, so that the start meets an open connection that gives no
    // answer, not a refused one.
    m_server.pause();
    startListening();
    QVERIFY(QTest::qWaitFor([&] { return !m_failures.empty(); }, 5000));
    // Thawed before the comparisons, which leave the test when they fail, so that cleanup() closes
    // the output against a server that answers.
    m_server.resume();
    QCOMPARE(m_failures,
             std::vector<std::string>{"Aucun micro n’est disponible\u00a0: le serveur de son ne répond pas."});
    QCOMPARE(m_reports, 0);
}

// What the desktop's microphone indicator shows: a record stream, only while listening.
void MicrophoneFaultTests::stopClosesTheRecordStream()
{
    QVERIFY(m_server.start());
    QVERIFY(connect());
    // Being connected for the notes must open no record stream, so the one counted below comes
    // from startListening().
    QCOMPARE(recordStreams(), 0);
    startListening();
    QVERIFY(waitForSound());
    QCOMPARE(recordStreams(), 1);
    m_output->microphone().stop();
    // Polled, because pactl asks the server from another process and may look before the stream
    // has gone.
    QVERIFY(QTest::qWaitFor([&] { return recordStreams() == 0; }, 5000));
    QVERIFY(m_failures.empty());
}

QTEST_GUILESS_MAIN(MicrophoneFaultTests)
#include "microphone_fault_tests.moc"
