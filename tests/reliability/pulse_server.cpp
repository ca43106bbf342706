/*
 * Runs pulseaudio, pactl and parec as child processes so that tests can upset a sound server and
 * record what was played. start() launches the server, polls it with pactl and makes the null sink
 * the default. Signals then freeze, thaw or end that process. MonitorTake records the sink's
 * monitor, so it needs a server that already answers.
 */
#include "pulse_server.h"

#include <QDeadlineTimer>
#include <QThread>

#include <QFile>

#include <sndfile.h>

#include <csignal>
#include <cstring>

namespace {

bool answers()
{
    QProcess info;
    info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    // An exit code means something only after a normal exit, so a pactl that crashed or took over
    // 2 s counts as no answer.
    return info.waitForFinished(2000) && info.exitStatus() == QProcess::NormalExit && info.exitCode() == 0;
}

}  // namespace

PulseServer::~PulseServer()
{
    resume();
    kill();
}

bool PulseServer::start(const QString& protocol)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // -n skips the default startup script, so the modules to load are the ones named here, and
    // --daemonize=no keeps the server as the direct child that the signals reach.
    m_process.start(QStringLiteral("pulseaudio"),
                    {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
                     "--log-target=stderr", "--log-level=error", "-L", protocol, "-L",
                     "module-null-sink sink_name=test rate=44100 channels=2", "-L", "module-always-sink"});
    if (!m_process.waitForStarted())
        return false;
    const QDeadlineTimer deadline(10000);
    while (!answers()) {
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            return false;
        QThread::msleep(50);
    }
    QProcess sink;
    sink.start(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), QStringLiteral("test")});
    return sink.waitForFinished(2000) && sink.exitCode() == 0;
}

void PulseServer::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
    // Waiting brings the state back to NotRunning, which start() needs to launch again on the same
    // QProcess.
    m_process.waitForFinished();
}

void PulseServer::pause()
{
    // processId() is 0 when nothing runs, and a signal sent to pid 0 would freeze the test's own
    // process group.
    if (m_process.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(m_process.processId()), SIGSTOP);
}

void PulseServer::resume()
{
    if (m_process.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT);
}

QByteArray PulseServer::address()
{
    return "unix:" + qgetenv("XDG_RUNTIME_DIR") + "/pulse/native";
}

MonitorTake::MonitorTake(const QString& fileName)
    : m_fileName(fileName)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Short fragments keep the null sink rendering in short blocks, as a
    // sound card would, rather than seconds ahead.
    m_process.start(QStringLiteral("parec"), {"--device=test.monitor", "--format=s16le", "--channels=1",
                                              "--rate=44100", "--latency-msec=5", "--file-format=wav", fileName});
    m_process.waitForStarted();
}

MonitorTake::~MonitorTake()
{
    stop();
}

bool MonitorTake::started() const
{
    return m_process.state() == QProcess::Running;
}

std::vector<std::int16_t> MonitorTake::heardSoFar() const
{
    constexpr qint64 Header = 44;  // parec writes plain 16-bit mono WAV, its header first
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(Header))
        return {};
    const QByteArray bytes = file.readAll();
    // The division drops an odd last byte, half of a sample still being written: 7 bytes give 3
    // samples.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes.size()) / sizeof(std::int16_t));
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(std::int16_t));
    return samples;
}

std::vector<std::int16_t> MonitorTake::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        // terminate() asks parec to end, so that it can close the file with its final length
        // before libsndfile reads the header.
        m_process.terminate();
        m_process.waitForFinished();
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(m_fileName).constData(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return samples;
}
