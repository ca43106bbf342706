#pragma once

#include "audio_output.h"

#include <memory>

// An AudioOutput on a PulseAudio server. It keeps one playback stream, corked
// while idle, and hands it the whole sound at start: a press sounds within a
// couple of milliseconds and a restart cuts at once. desktopAudio() is one.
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
