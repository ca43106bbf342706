/*
 * Runs the sound server and a recorder as child processes and steers them with signals.
 * PulseServer::start() launches pulseaudio, polls it with pactl until it answers, then makes the
 * null sink the default. The pactl and parec children inherit the environment, so XDG_RUNTIME_DIR
 * and PULSE_SERVER must be set before they start. MonitorTake has parec write the sink's monitor
 * to a file, which can be read while it grows or after stop().
 */
#include "pulse_server.h"

#include "test_sounds.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <cstring>
#include <stdexcept>

namespace {

bool answers()
{
    QProcess info;
    info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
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
    // Without daemonizing, pulseaudio stays the direct child, so processId() is the process that
    // the signals must reach. "-n" skips the default script, leaving just the modules named here.
    m_process.start(QStringLiteral("pulseaudio"),
                    {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
                     "--log-target=stderr", "--log-level=error", "-L", protocol, "-L",
                     "module-null-sink sink_name=test rate=44100 channels=2", "-L", "module-always-sink"});
    if (!m_process.waitForStarted())
        return false;
    const QDeadlineTimer deadline(10000);
    while (!answers()) {
        // Checked after a probe that may itself take 2 s, so the wait can last about 12 s. A
        // server that has exited ends it early.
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
    // processId() is 0 when nothing runs, and a signal sent to 0 would hit the whole process
    // group, the tests included.
    if (m_process.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
    // Waiting brings the QProcess back to NotRunning, which start() needs to launch it again.
    m_process.waitForFinished();
}

void PulseServer::pause()
{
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
    m_process.start(QStringLiteral("parec"), {"--device=test.monitor", "--format=s16le", "--channels=1", "--rate=44100",
                                              "--latency-msec=5", "--file-format=wav", fileName});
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

std::vector<std::int16_t> MonitorTake::heardFrom(std::size_t first) const
{
    constexpr qint64 Header = 44;  // parec writes plain 16-bit mono WAV, its header first
    QFile file(m_fileName);
    // Sample 100 begins at byte 44 + 200 = 244.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(Header + qint64(first * sizeof(std::int16_t))))
        return {};
    const QByteArray bytes = file.readAll();
    // The division drops half a sample at the end: 5 bytes give 2 samples.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes.size()) / sizeof(std::int16_t));
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(std::int16_t));
    return samples;
}

std::vector<std::int16_t> MonitorTake::stop()
{
    // A second call, such as the destructor's, finds the process ended and just reads the file
    // again.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        // A recorder held up by a frozen server is ended at once.
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    try {
        return monoSamples(m_fileName);
    } catch (const std::runtime_error& failure) {
        qWarning("the monitor's take: %s", failure.what());
        return {};
    }
}
