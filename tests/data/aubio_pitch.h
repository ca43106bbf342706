#pragma once

#include <string>
#include <vector>

// One frame of aubio's YIN-FFT pitch track: the time that aubiopitch prints
// (the start of the frame's last hop) and the pitch as a MIDI key, 0 where
// it hears none.
struct AubioFrame {
    double seconds;
    double midiKey;
};

constexpr int AubioBufferSize = 8192;  // the default 2048 cannot see the fundamental under about 43 Hz
constexpr int AubioHopSize = 1024;

// The track of the WAV file at `path`, as the aubio-tools' aubiopitch gives
// it; empty, with `error` set, when aubiopitch cannot be run or fails.
std::vector<AubioFrame> aubioPitchTrack(const std::string& path, std::string& error);
