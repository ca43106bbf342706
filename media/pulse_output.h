#pragma once

#include "audio_output.h"

#include <memory>

// An AudioOutput on a PulseAudio server. Each start hands the whole sound to
// a playback stream in one write: a fresh stream from idle, the running one
// for a restart, which cuts at once. Idle, it leaves no stream on the server.
// desktopAudio() is one.
class PulseOutput final : public AudioOutput {
public:
    PulseOutput();
    ~PulseOutput() override;

    void load(std::shared_ptr<const Sound> sound) override;
    void start(std::function<void()> finished) override;
    void stop() override;

    struct Connection;

private:
    std::unique_ptr<Connection> m_connection;
};
