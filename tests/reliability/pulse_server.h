#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <cstdint>
#include <vector>

// A private PulseAudio server with one null sink, "test", that a test can
// kill and start again at the same address. It lives in the runtime folder
// of the environment (XDG_RUNTIME_DIR), which the test points at a
// temporary folder before anything connects.
class PulseServer {
public:
    ~PulseServer();

    // Starts the server and waits until it answers; false if it does not.
    // It listens on the user's socket unless told another protocol module.
    bool start(const QString& protocol = QStringLiteral("module-native-protocol-unix"));

    bool running() const { return m_process.state() == QProcess::Running; }

    // Ends the server at once, as a crash would.
    void kill();

    // Freezes or thaws the server: it keeps its connections but answers nothing.
    void pause();
    void resume();

    // The address for PULSE_SERVER.
    static QByteArray address();

private:
    QProcess m_process;
};

// Records the null sink's monitor into `fileName` as mono 16-bit samples at
// 44.1 kHz, from construction until stop().
class MonitorTake {
public:
    static constexpr int Rate = 44100;

    explicit MonitorTake(const QString& fileName);
    ~MonitorTake();
    bool started() const;
    // The samples the recording holds so far from its sample `first` on:
    // parec writes them out in blocks, so the last few may not be there yet.
    std::vector<std::int16_t> heardFrom(std::size_t first) const;
    std::vector<std::int16_t> stop();

private:
    QString m_fileName;
    QProcess m_process;
};
