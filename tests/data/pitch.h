#pragma once

#include <span>

// The fundamental frequency of `samples`, by the YIN difference function,
// looking for periods between minLag and maxLag samples. The frame compared
// is `window` samples long and `samples` must hold window + maxLag of them.
// A window longer than a vibrato cycle reads the note's mean pitch.
// The first dip of the normalised difference under `threshold` wins, else
// the deepest one: a low threshold keeps a strong second harmonic from
// passing for the fundamental.
double yinFrequency(std::span<const float> samples, int sampleRate, int minLag, int maxLag, int window,
                    double threshold);
