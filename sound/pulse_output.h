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
// `answerTimeout` counts as missing. The notes' streams ask the server for
// `targetLength` of sound queued ahead. desktopAudio() is one.
class PulseOutput final : public AudioOutput {
public:
    // What the notes ask for. A PipeWire graph runs at the shortest cycle
    // its running streams ask, for every program on it, and never longer
    // than its default. pipewire-pulse asks the graph for a latency of
    // (target length - 2 x 20 ms) / 2: 133 ms asks for 46 ms (2050 samples
    // at 44.1 kHz), which leaves a desktop's default cycle as it
    // is, 1024 samples at 44.1 and 48 kHz alike, or 2048; and the server
    // reports it as the sink's latency, two of those cycles, from which a
    // cut note's fade finds the cycle the server takes ahead. The press is
    // heard at the graph's next cycle all the same: what a note waits for
    // is the cycle, not the queue.
    static constexpr std::chrono::milliseconds TargetLength{133};

    explicit PulseOutput(std::chrono::milliseconds keepSpareRunning = std::chrono::seconds(5),
                         std::chrono::milliseconds answerTimeout = std::chrono::seconds(3),
                         std::chrono::milliseconds targetLength = TargetLength);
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
