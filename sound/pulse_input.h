#pragma once

#include "audio_input.h"
#include "pulse_connection.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

// An AudioInput on the program's PulseAudio connection (PipeWire's
// pipewire-pulse alike): a mono record stream from the default source in
// 25 ms fragments, analysed on the sound thread as it arrives, its reports
// posted to the GUI thread. The stream is made at each start() and let go at
// stop(), so that the desktop shows the microphone in use only while the
// program listens. start() never waits on the server: with no connection
// (the notes make it) or a server that gives no sound for `answerTimeout`,
// at the start or later, it tells so. desktopMicrophone() is the one on the
// notes' connection.
class PulseInput final : public AudioInput, private StreamOwner {
public:
    PulseInput(PulseConnection& connection, std::chrono::milliseconds answerTimeout = std::chrono::seconds(3));
    ~PulseInput() override;

    void start(Reports reports, Failed failed) override;
    void stop() override;

    struct Capture;

private:
    void dropStreams() override;
    void fail(const std::string& message);

    PulseConnection& m_connection;
    std::unique_ptr<Capture> m_capture;  // what the sound thread works on while listening
    Reports m_reports;
    Failed m_failed;
    // Reports posted before a stop() that arrive after it are dropped.
    int m_generation = 0;
    QObject m_receiver;  // posted reports run in its thread, the GUI's
    QTimer m_answerTimer;
};
