// The real sound output against a sound server that is missing, dies in the
// middle of a note, freezes, or is pressed fifty times a second. The test runs
// its own PulseAudio server in a temporary folder.
#include "U_jouer1.h"
#include "U_une.h"
#include "error_report.h"
#include "pulse_output.h"
#include "pulse_server.h"
#include "report_box.h"
#include "test_sounds.h"
#include "waiting.h"
#include "window_test_case.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTime>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

const QString NoOutput = QStringLiteral("Aucune sortie audio n’est disponible.");

// The output's time limit for a server's answer, short here so that a press
// that waited on a silent server for the program's own limit, or for ever,
// would overrun a generous bound.
constexpr auto AnswerLimit = std::chrono::milliseconds(250);
constexpr qint64 PressBound = 10 * AnswerLimit.count();

// Loud enough to tell a note from the null sink's silence.
constexpr int Audible = 300;

const auto loud = [](std::int16_t sample) { return std::abs(int{sample}) >= Audible; };

std::size_t audibleEnd(const std::vector<std::int16_t>& samples)
{
    return std::size_t(std::find_if(samples.rbegin(), samples.rend(), loud).base() - samples.begin());
}

double rms(const std::vector<std::int16_t>& samples, std::size_t begin, std::size_t count)
{
    double sum = 0;
    for (std::size_t i = begin; i < begin + count; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(count));
}

// How many 10 ms windows of the file's audible part, counted back from its
// end, have the loudness of the take's windows counted back from its own.
// A note cut short, or restarted, ends with a part of the file that does not
// line up with its end.
int matchingWindowsFromTheEnd(const std::vector<std::int16_t>& file, const std::vector<std::int16_t>& take,
                              int& windows)
{
    constexpr std::size_t Window = MonitorTake::Rate / 100;
    const std::size_t fileStart = std::size_t(std::ranges::find_if(file, loud) - file.begin());
    const std::size_t fileEnd = audibleEnd(file);
    const std::size_t takeEnd = audibleEnd(take);
    windows = int((fileEnd - fileStart) / Window);
    int matching = 0;
    for (int w = 1; w <= windows && std::size_t(w) * Window <= takeEnd; ++w) {
        const double expected = rms(file, fileEnd - w * Window, Window);
        const double heard = rms(take, takeEnd - w * Window, Window);
        if (std::abs(heard - expected) <= 0.15 * std::max(expected, double(Audible)))
            ++matching;
    }
    return matching;
}

constexpr std::size_t NotFound = std::size_t(-1);

// However loaded the machine, a recording that has not come in this long
// after it was due is not coming: the wait fails instead.
constexpr auto Patience = std::chrono::seconds(10);

// Where the recording plays `file` from its beginning, the last time it
// does: the 100 ms after the file's first 30 ms, which the fade of a note
// it cut may overlap, come through as in the file. A note cut sooner than
// that is not found. Each look() goes over only what the take has newly
// made searchable, so that a wait on it costs the same however long it runs.
class LastBeginning {
public:
    static constexpr std::size_t Overlap = MonitorTake::Rate * 3 / 100;
    static constexpr std::size_t Length = MonitorTake::Rate / 10;

    explicit LastBeginning(const std::vector<std::int16_t>& file)
        : m_file(file)
    {
        double energy = 0;
        for (std::size_t i = Overlap; i < Overlap + Length; ++i)
            energy += double(file[i]) * file[i];
        m_allowed = 0.01 * energy;
    }

    // Searches `heard`, which holds the take from its sample `first` on,
    // from the first place not yet searched.
    void look(const std::vector<std::int16_t>& heard, std::size_t first)
    {
        for (std::size_t at = std::max(m_next, first); at + Overlap + Length <= first + heard.size(); ++at) {
            if (matches(heard, at - first))
                found = at;
            m_next = at + 1;
        }
    }

    std::size_t next() const { return m_next; }

    std::size_t found = NotFound;

private:
    bool matches(const std::vector<std::int16_t>& heard, std::size_t at) const
    {
        double difference = 0;
        for (std::size_t i = Overlap; i < Overlap + Length; ++i) {
            const double d = double(heard[at + i]) - m_file[i];
            difference += d * d;
            if (difference > m_allowed)
                return false;
        }
        return true;
    }

    const std::vector<std::int16_t>& m_file;
    double m_allowed = 0;
    std::size_t m_next = 0;
};

// A TCP port on the loopback that nothing listens on (0 if none is found).
int freePort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
                    && ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (probe >= 0)
        ::close(probe);
    return bound ? ntohs(address.sin_port) : 0;
}

std::shared_ptr<const Sound> shortNote()
{
    auto sound = std::make_shared<Sound>();
    for (int i = 0; i < MonitorTake::Rate / 4; ++i)
        sound->samples.push_back(static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / MonitorTake::Rate)));
    return sound;
}

}  // namespace

class AudioFaultTests : public WindowTestCase {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void everyExerciseOpensWithOneMessageWhenNoServerRuns_data();
    void everyExerciseOpensWithOneMessageWhenNoServerRuns();
    void serverDeathMidNoteIsReportedAtTheNextPressAndRecoveredOnceItIsBack();
    void frozenServerHoldsNoPressForLong();
    void fiftyPressesASecondForTenSecondsEndWithTheWholeLastNote();
    void theServerIsReachedAsTheUserSetItUp_data();
    void theServerIsReachedAsTheUserSetItUp();

private:
    void open(int type);
    QString enabledAnswers();
    bool serverRuns();

    QTemporaryDir m_runtime;
    std::optional<PulseOutput> m_output;
    std::optional<PulseServer> m_server;
};

void AudioFaultTests::initTestCase()
{
    // The client finds the server's cookie in the same home; neither touches the real one.
    QVERIFY(m_runtime.isValid());
    QVERIFY(QDir(m_runtime.path()).mkpath("home") && QDir(m_runtime.path()).mkpath("xdg"));
    QFile::setPermissions(m_runtime.filePath("xdg"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", QFile::encodeName(m_runtime.filePath("home")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.filePath("xdg")));
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");

    catchReportsAndLinks();
    m_output.emplace(std::chrono::seconds(5), AnswerLimit);
    m_windows.emplace(fixedClock("12:00:00"), *m_output, DATA_FOLDER);
    m_windows->enableEveryExercise();
    QVERIFY(m_windows->showMenu());
}

void AudioFaultTests::cleanupTestCase()
{
    m_windows.reset();
    m_output.reset();
    m_server.reset();
}

void AudioFaultTests::init()
{
    clearCaught();
}

void AudioFaultTests::cleanup()
{
    screen().close();
}

void AudioFaultTests::open(int type)
{
    click(*(menu().*MenuButtonOfType[type]));
    QVERIFY(screen().isVisible());
}

QString AudioFaultTests::enabledAnswers()
{
    QString enabled;
    for (const QPushButton* button : {screen().D, screen().A, screen().G, screen().E})
        if (button->isEnabled())
            enabled += button->objectName();
    return enabled;
}

bool AudioFaultTests::serverRuns()
{
    if (!m_server)
        m_server.emplace();
    qputenv("PULSE_SERVER", PulseServer::address());
    return m_server->running() || m_server->start();
}

void AudioFaultTests::everyExerciseOpensWithOneMessageWhenNoServerRuns_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("atOpening");
    QTest::addColumn<QStringList>("atPlay");
    QTest::newRow("1, the method page, plays nothing") << 1 << QStringList() << QStringList();
    for (int type = 2; type <= 10; ++type)
        QTest::addRow("%d", type) << type << QStringList{NoOutput} << QStringList{NoOutput};
    QTest::newRow("11 opens nothing") << 11 << QStringList() << QStringList{NoOutput};
}

// The windows live on from row to row, as in one run of the program.
void AudioFaultTests::everyExerciseOpensWithOneMessageWhenNoServerRuns()
{
    QFETCH(int, type);
    QFETCH(QStringList, atOpening);
    QFETCH(QStringList, atPlay);

    open(type);
    QCOMPARE(m_reports, atOpening);
    m_reports.clear();
    if (screen().Button1->isEnabled()) {
        click(*screen().Button1);
        QCOMPARE(m_reports, atPlay);
        QCOMPARE(enabledAnswers(), "");
    }
    click(*screen().BitBtn1);
    QVERIFY(!screen().isVisible());
    QVERIFY(QTest::qWaitForWindowActive(&menu()));
}

void AudioFaultTests::serverDeathMidNoteIsReportedAtTheNextPressAndRecoveredOnceItIsBack()
{
    QVERIFY(serverRuns());
    QSignalSpy notices(&screen().MediaPlayer2, &MediaPlayer::notified);
    MonitorTake take(m_runtime.filePath("dying.wav"));
    QVERIFY(take.started());

    open(2);
    click(*screen().Button1);
    QCOMPARE(enabledAnswers(), "DA");
    // The server dies once the note is heard, two seconds before its end;
    // kill() returns once it has gone. The recorder, a client like the
    // program, ends when it reads the end of its connection.
    std::size_t looked = 0;
    const auto heard = [&] {
        const std::vector<std::int16_t> since = take.heardFrom(looked);
        looked += since.size();
        return std::ranges::any_of(since, loud);
    };
    QVERIFY2(runEventsUntil(heard, Patience), "the note was never heard");
    m_server->kill();
    QVERIFY2(runEventsUntil([&] { return !take.started(); }, Patience), "the recorder outlived its server");
    QCOMPARE(m_reports, QStringList());

    click(*screen().Button1);
    QCOMPARE(m_reports, QStringList{NoOutput});

    QVERIFY(m_server->start());
    notices.clear();
    click(*screen().Button1);
    QCOMPARE(m_reports, QStringList{NoOutput});
    QCOMPARE(enabledAnswers(), "DA");
    // The two-second note plays to its end, which only the server can tell.
    QVERIFY2(runEventsUntil([&] { return !notices.isEmpty(); }, Patience), "the note's end was never told");
}

// A server that stops answering but keeps its socket open: the program may
// not hear it, but no press waits on it beyond the output's time limit, and
// each says there is no sound. The server is started again before it
// freezes, so that the presses find the output's connection gone and
// connect anew, the one step that waits for an answer.
void AudioFaultTests::frozenServerHoldsNoPressForLong()
{
    QVERIFY(serverRuns());
    open(3);
    click(*screen().Button1);
    m_server->kill();
    QVERIFY(m_server->start());
    m_server->pause();
    for (int press = 0; press < 3; ++press) {
        m_reports.clear();
        QElapsedTimer pressing;
        pressing.start();
        click(*screen().Button1);
        QCOMPARE_LT(pressing.elapsed(), PressBound);
        QCOMPARE(m_reports, QStringList{NoOutput});
    }
    m_server->resume();
    m_reports.clear();
    QSignalSpy notices(&screen().MediaPlayer2, &MediaPlayer::notified);
    click(*screen().Button1);
    QCOMPARE(m_reports, QStringList());
    QVERIFY2(runEventsUntil([&] { return !notices.isEmpty(); }, Patience), "the note's end was never told");
}

// Each press cuts the note and starts it again; once they stop, the last
// note plays whole, as long as the file's own sound.
void AudioFaultTests::fiftyPressesASecondForTenSecondsEndWithTheWholeLastNote()
{
    QVERIFY(serverRuns());
    MonitorTake take(m_runtime.filePath("monitor.wav"));
    QVERIFY(take.started());
    open(2);
    const QString note = screen().MediaPlayer2.FileName;

    // The presses keep to fifty a second as a steady hand would, catching
    // up after a stall; nothing below depends on when they came.
    QElapsedTimer time;
    time.start();
    constexpr int Presses = 500;
    for (int press = 0; press < Presses; ++press) {
        click(*screen().Button1);
        QTest::qWait(std::max(0, int((press + 1) * 20 - time.elapsed())));
    }
    QCOMPARE(m_reports, QStringList());
    QCOMPARE(screen().MediaPlayer2.FileName, note);
    std::vector<std::int16_t> file;
    try {
        file = monoSamples(note);
    } catch (const std::exception& failure) {
        QFAIL(failure.what());
    }

    // The last note, found by its sound, then half a second of silence: a
    // note found with sound after it is not the last one yet. Each look
    // reads and searches only what the take has newly made searchable.
    LastBeginning lastNoteIn(file);
    std::size_t heardUpTo = 0;  // how much of the take has been read
    std::size_t audibleUpTo = 0;
    const auto lastNoteAndSilence = [&] {
        const std::size_t first = lastNoteIn.next();
        const std::vector<std::int16_t> heard = take.heardFrom(first);
        lastNoteIn.look(heard, first);
        for (std::size_t i = std::max(heardUpTo, first) - first; i < heard.size(); ++i)
            if (loud(heard[i]))
                audibleUpTo = first + i + 1;
        heardUpTo = std::max(heardUpTo, first + heard.size());
        return lastNoteIn.found != NotFound && heardUpTo >= lastNoteIn.found + file.size() + MonitorTake::Rate / 2
            && audibleUpTo <= lastNoteIn.found + file.size();
    };
    const std::chrono::milliseconds noteLength(file.size() * 1000 / MonitorTake::Rate);
    QVERIFY2(runEventsUntil(lastNoteAndSilence, noteLength + Patience),
             lastNoteIn.found == NotFound ? "the last note's beginning never came"
                                          : "the last note was not followed by half a second of silence");
    const std::vector<std::int16_t> heard = take.stop();
    LastBeginning lastNoteHeard(file);
    lastNoteHeard.look(heard, 0);
    const std::size_t lastNote = lastNoteHeard.found;
    QVERIFY(lastNote != NotFound);
    QCOMPARE_LE(audibleEnd(heard), lastNote + file.size());
    int windows = 0;
    const int matching = matchingWindowsFromTheEnd(file, heard, windows);
    qInfo("%d presses; %d of the last note's %d windows of 10 ms heard as in the file", Presses, matching, windows);
    QCOMPARE_GE(matching, windows * 95 / 100);
}

void AudioFaultTests::theServerIsReachedAsTheUserSetItUp_data()
{
    QTest::addColumn<bool>("overTcp");
    QTest::newRow("the user's own socket, no cookie anywhere") << false;
    QTest::newRow("TCP on the loopback, the cookie named by client.conf") << true;
}

// On the user's own socket the server knows them by their credentials, and
// the output writes no cookie into an empty home; a server reached over the
// network takes the cookie the user's client.conf names, as any client does.
void AudioFaultTests::theServerIsReachedAsTheUserSetItUp()
{
    QFETCH(bool, overTcp);
    m_server.reset();
    const QByteArrayList names{"HOME", "PULSE_SERVER", "PULSE_CLIENTCONFIG", "PULSE_COOKIE", "XDG_CONFIG_HOME"};
    QList<std::optional<QByteArray>> saved;
    for (const QByteArray& name : names)
        saved << (qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    const auto restore = qScopeGuard([&] {
        for (qsizetype i = 0; i < names.size(); ++i)
            saved[i] ? qputenv(names[i], *saved[i]) : qunsetenv(names[i]);
    });
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkpath("server-home") && QDir(folder.path()).mkpath("client-home"));
    for (const char* name : {"PULSE_COOKIE", "XDG_CONFIG_HOME", "PULSE_CLIENTCONFIG"})
        qunsetenv(name);

    QString protocol = QStringLiteral("module-native-protocol-unix");
    if (overTcp) {
        const int port = freePort();
        QVERIFY(port > 0);
        QFile cookie(folder.filePath("cookie"));
        QVERIFY(cookie.open(QIODevice::WriteOnly));
        std::array<quint32, 64> random;
        QRandomGenerator::global()->fillRange(random.data(), random.size());
        cookie.write(reinterpret_cast<const char*>(random.data()), sizeof random);
        cookie.close();
        protocol = QStringLiteral("module-native-protocol-tcp port=%1 listen=127.0.0.1 auth-cookie=%2 "
                                  "auth-cookie-enabled=1 auth-anonymous=0")
                       .arg(port)
                       .arg(cookie.fileName());
        QFile settings(folder.filePath("client.conf"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(QStringLiteral("default-server = tcp:127.0.0.1:%1\ncookie-file = %2\nautospawn = no\n")
                           .arg(port)
                           .arg(cookie.fileName())
                           .toUtf8());
        settings.close();
        qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(settings.fileName()));
        qunsetenv("PULSE_SERVER");
    } else {
        qputenv("PULSE_SERVER", PulseServer::address());
    }
    qputenv("HOME", QFile::encodeName(folder.filePath("server-home")));
    PulseServer server;
    QVERIFY(server.start(protocol));

    qputenv("HOME", QFile::encodeName(folder.filePath("client-home")));
    PulseOutput output;
    try {
        output.load(shortNote());
    } catch (const Failure& failure) {
        QFAIL(qPrintable(failure.message()));
    }
    bool ended = false;
    output.start([&ended] { ended = true; });
    // Only the server can tell that the note has played to its end.
    QTRY_VERIFY_WITH_TIMEOUT(ended, 5000);
    QCOMPARE(QDir(folder.filePath("client-home")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

QTEST_MAIN(AudioFaultTests)
#include "audio_fault_tests.moc"
