#pragma once

#include "audio_output.h"

#include <memory>

// An AudioOutput on a PulseAudio server. Each start hands the whole sound to
// a playback stream of its own in one write, a stream connected ahead from
// the first load on, so that the note starts at once. A cut note fades out
// in a few milliseconds instead of stopping dead, which would click. Idle,
// it keeps that one stream, corked: the server neither plays it nor waits
// on it. desktopAudio() is one.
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
