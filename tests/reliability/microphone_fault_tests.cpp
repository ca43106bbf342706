// The desktop's record stream when its server misbehaves: each fault is
// told once, in French, within a bound, and listening works again at the
// next start once the server is back. A private PulseAudio server that the
// test kills, freezes and starts again.
#include "pulse_input.h"
#include "pulse_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

class MicrophoneFaultTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noServerIsToldOnce();
    void serverGoneMidListeningIsToldOnceAndTheNextStartListensAgain();
    void frozenServerIsToldWithinTheBound();
    void stopClosesTheRecordStream();

private:
    void startListening();
    [[nodiscard]] bool waitForSound();
    int recordStreams();

    QTemporaryDir m_runtime;
    PulseServer m_server;
    std::optional<PulseInput> m_input;
    int m_reports = 0;
    std::vector<std::string> m_failures;
};

void MicrophoneFaultTests::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    QVERIFY(QDir(m_runtime.path()).mkpath("home") && QDir(m_runtime.path()).mkpath("xdg"));
    QFile::setPermissions(m_runtime.filePath("xdg"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", QFile::encodeName(m_runtime.filePath("home")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.filePath("xdg")));
}

void MicrophoneFaultTests::init()
{
    qputenv("PULSE_SERVER", PulseServer::address());
    m_reports = 0;
    m_failures.clear();
    m_input.emplace(3s);
}

void MicrophoneFaultTests::cleanup()
{
    m_input.reset();
    if (m_server.running())
        m_server.kill();
}

void MicrophoneFaultTests::startListening()
{
    m_input->start([this](const ListeningReport&) { ++m_reports; },
                   [this](const std::string& message) { m_failures.push_back(message); });
}

bool MicrophoneFaultTests::waitForSound()
{
    const int before = m_reports;
    return QTest::qWaitFor([&] { return m_reports > before; }, 5000);
}

int MicrophoneFaultTests::recordStreams()
{
    QProcess pactl;
    pactl.start("pactl", {"list", "short", "source-outputs"});
    if (!pactl.waitForFinished(5000))
        return -1;
    return int(pactl.readAllStandardOutput().count('\n'));
}

void MicrophoneFaultTests::noServerIsToldOnce()
{
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    startListening();
    QVERIFY(QTest::qWaitFor([&] { return !m_failures.empty(); }, 5000));
    QCOMPARE(m_failures, std::vector<std::string>{"Aucun micro n’est disponible\u00a0: le serveur de son ne répond pas."});
}

void MicrophoneFaultTests::serverGoneMidListeningIsToldOnceAndTheNextStartListensAgain()
{
    QVERIFY(m_server.start());
    startListening();
    QVERIFY2(waitForSound(), m_failures.empty() ? "no sound from the default source" : m_failures.front().c_str());
    m_server.kill();
    QVERIFY(QTest::qWaitFor([&] { return !m_failures.empty(); }, 5000));
    QCOMPARE(m_failures.size(), 1u);
    QCOMPARE(m_failures.front(), "Aucun micro n’est disponible\u00a0: le serveur de son ne répond pas.");

    QVERIFY(m_server.start());
    startListening();
    QVERIFY2(waitForSound(), "no sound once the server was back");
    QCOMPARE(m_failures.size(), 1u);
}

void MicrophoneFaultTests::frozenServerIsToldWithinTheBound()
{
    QVERIFY(m_server.start());
    m_server.pause();
    startListening();
    QVERIFY(QTest::qWaitFor([&] { return !m_failures.empty(); }, 5000));
    m_server.resume();
    QCOMPARE(m_failures, std::vector<std::string>{"Aucun micro n’est disponible\u00a0: le serveur de son ne répond pas."});
    QCOMPARE(m_reports, 0);
}

// What the desktop's microphone indicator shows: a record stream, only while listening.
void MicrophoneFaultTests::stopClosesTheRecordStream()
{
    QVERIFY(m_server.start());
    QCOMPARE(recordStreams(), 0);
    startListening();
    QVERIFY(waitForSound());
    QCOMPARE(recordStreams(), 1);
    m_input->stop();
    QVERIFY(QTest::qWaitFor([&] { return recordStreams() == 0; }, 5000));
    QVERIFY(m_failures.empty());
}

QTEST_GUILESS_MAIN(MicrophoneFaultTests)
#include "microphone_fault_tests.moc"
