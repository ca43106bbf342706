#pragma once

#include "audio_input.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

// An AudioInput on a PulseAudio server's default source (PipeWire's
// pipewire-pulse alike): a mono record stream in 25 ms fragments, analysed
// on the sound thread as it arrives, its reports posted to the GUI thread.
// Each start() connects anew, so a server restarted since, or a microphone
// plugged in since, is found; stop() closes the stream and the connection.
// A server that gives no sound within `answerTimeout` of start() counts as
// missing. desktopMicrophone() is one.
class PulseInput final : public AudioInput {
public:
    explicit PulseInput(std::chrono::milliseconds answerTimeout = std::chrono::seconds(3));
    ~PulseInput() override;

    void start(Reports reports, Failed failed) override;
    void stop() override;

    struct Capture;

private:
    void fail(const std::string& message);

    std::unique_ptr<Capture> m_capture;
    Reports m_reports;
    Failed m_failed;
    // Reports posted before a stop() that arrive after it are dropped.
    int m_generation = 0;
    QObject m_receiver;  // posted reports run in its thread, the GUI's
    QTimer m_answerTimer;
};
