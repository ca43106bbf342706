#pragma once

#include "audio_output.h"

#include <memory>

// An AudioOutput on a PulseAudio server. Each start hands the whole sound to
// a playback stream of its own in one write: a fresh stream from idle, one
// connected ahead for a note that cuts another. A cut note fades out in a
// few milliseconds instead of stopping dead, which would click. Idle, it
// leaves no stream on the server. desktopAudio() is one.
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
