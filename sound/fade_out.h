#pragma once

#include "audio_output.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

// Where a cut note's stream stands, in frames from the note's first, as the
// server last told.
struct StreamPosition {
    // The frame heard when the server told; `late` covers the time since.
    std::size_t heard = 0;
    // The first frame the server has not taken from the stream yet.
    std::size_t read = 0;
    // The most the server may take ahead of `read` before a rewrite reaches
    // it: a cycle of PipeWire's graph; nothing on PulseAudio, which takes
    // samples as it plays them or goes back over them.
    std::size_t cycle = 0;
    // How far the server may move on before the rewrite reaches it: the
    // report's age when the rewrite is made, and the rewrite's way to the
    // server, both long on a busy machine.
    std::size_t late = 0;
};

// What replaces the queued end of a cut note, from the frame `from` on.
struct FadeTail {
    std::size_t from = 0;
    std::vector<std::int16_t> samples;
    // The first frame of silence: the note has been heard out once the
    // server plays it.
    std::size_t silentFrom = 0;
};

// The stretch from a little before where the note is heard to the end of
// the `queued` frames: the note's own samples up to where the server may
// have read to, then a fade, then silence. A server that goes back (a
// rewind) plays it from where it is heard; one that cannot, from where it
// reads next: either way within the full-level stretch, so the wave never
// breaks. Empty when the note has been heard to its end.
FadeTail fadeOut(const Sound& sound, std::size_t queued, StreamPosition at);

// How many frames of `sound` last `length`.
std::size_t framesIn(const Sound& sound, std::chrono::microseconds length);
