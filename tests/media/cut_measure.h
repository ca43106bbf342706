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
// its sample `heard`, against the two notes' own figures around there: what
// a clean cross-fade of the two may reach at most.
struct CutFigures {
    int step = 0;
    int ownSteps = 0;
    double highBand = 0;
    double ownHighBand = 0;
};

CutFigures measureCut(const std::vector<std::int16_t>& recording, std::size_t cut,
                      const std::vector<std::int16_t>& cutNote, std::size_t heard,
                      const std::vector<std::int16_t>& next);
