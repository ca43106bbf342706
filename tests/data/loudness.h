#pragma once

#include <span>
#include <vector>

// Loudness as ITU-R BS.1770 measures it: the K-weighting filter (a high
// shelf, then a high pass), levels in LUFS, and the gated integrated loudness
// of 400 ms blocks overlapping by 75 %.
std::vector<double> kWeighted(std::span<const float> samples, int sampleRate);

// The K-weighted level in LUFS of `length` samples from `start`.
double blockLevel(std::span<const double> weighted, std::size_t start, std::size_t length);

double integratedLoudness(std::span<const float> samples, int sampleRate);
