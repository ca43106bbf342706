#pragma once

#include "audio_output.h"

#include <chrono>
#include <memory>

class AudioInput;
class NoteStreams;
class PulseConnection;
class PulseInput;

// An AudioOutput on a PulseAudio server. Each start hands the whole sound,
// its opening first, to a playback stream of its own. The next note's
// stream is connected ahead, from the first load on, so that the note
// starts at once; it runs, playing nothing, until `keepSpareRunning` after
// the last load, stop or end of a note; idle for longer, the output keeps
// it corked: the server neither plays it nor waits on it, and the device
// may sleep. A cut note fades out in a few milliseconds instead of stopping
// dead, which would click. A server that does not answer within
// `answerTimeout` counts as missing. desktopAudio() is one.
class PulseOutput final : public AudioOutput {
public:
    explicit PulseOutput(std::chrono::milliseconds keepSpareRunning = std::chrono::seconds(5),
                         std::chrono::milliseconds answerTimeout = std::chrono::seconds(3));
    ~PulseOutput() override;

    void load(std::shared_ptr<const Sound> sound) override;
    void start(std::function<void()> finished) override;
    void stop() override;

    // The default source's record stream, on the same connection and thread.
    AudioInput& microphone();

private:
    std::unique_ptr<PulseConnection> m_connection;
    std::unique_ptr<NoteStreams> m_notes;
    std::unique_ptr<PulseInput> m_microphone;
};
