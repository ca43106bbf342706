#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// How cleanly a recorded sound is cut. A sound stopped dead clicks: the wave
// jumps by far more than the sound's own largest step from one sample to the
// next, and a burst of noise shows across the whole spectrum, above 8 kHz
// where the notes have little.

// The largest |samples[i] - samples[i - 1]| for i in (begin, end).
int largestStep(const std::vector<std::int16_t>& samples, std::size_t begin, std::size_t end);

// The loudest 2 ms of samples[begin, end) above 8 kHz (44.1 kHz samples), as
// a root mean square in sample units.
double loudestHighBand(const std::vector<std::int16_t>& samples, std::size_t begin, std::size_t end);

// A cut where `next` begins at recording[cut] over `cutNote`, heard up to
// its sample `heard` and sounding on under `next` for up to `overlap`
// samples before its fade ends, against the two notes' own figures around
// there: what a clean cross-fade of the two may reach at most.
struct CutFigures {
    int step = 0;
    int ownSteps = 0;
    double highBand = 0;
    double ownHighBand = 0;
};

CutFigures measureCut(const std::vector<std::int16_t>& recording, std::size_t cut,
                      const std::vector<std::int16_t>& cutNote, std::size_t heard,
                      const std::vector<std::int16_t>& next, std::size_t overlap);

// How long a cut note sounds on under the note that cut it: from `next`'s
// first sample, at recording[cut], to one past the last sample, within
// `next`, where the recording departs from `next` (heard at `gain`) by more
// than a rounding of the server's mix: 0 when the cut note was silent
// before the next note began.
std::size_t overlapOf(const std::vector<std::int16_t>& recording, std::size_t cut,
                      const std::vector<std::int16_t>& next, double gain = 1);

// The longest a cut note may sound on under the note that cut it: a cycle
// of the server, the first it reads after the press, and 10 ms. A cycle is
// PipeWire's graph cycle, or the latency PulseAudio's sink runs at.
std::size_t promptCut();

// How many samples a cut note may sound on under the note that cut it, its
// fade included, on the server tests/support/with-pulse or with-pipewire set
// up: the sink's latency ahead of what is heard, which the server may have
// taken from the stream already, and the fade. PipeWire runs the sink two
// cycles of its graph ahead; PulseAudio's tunnel sink 100 ms, the others
// 5 ms, as the server itself reports.
std::size_t cutOverlap();

// The cycle of PipeWire's graph in samples, as tests/support/with-pipewire set
// it (PIPEWIRE_QUANTUM, 1024 unless told); 0 on PulseAudio. A note is heard
// a cycle or two after the press.
std::size_t graphCycle();
