#pragma once

#include <cstddef>
#include <span>
#include <vector>

// The power spectrum of `samples` under a Hann window, zero-padded to
// `size` points (a power of two, at least the number of samples): one value
// per bin from 0 Hz to half the sample rate.
std::vector<double> powerSpectrum(std::span<const float> samples, std::size_t size);

// The level in dB of a partial at `hertz`: the power of the bins within a
// quarter tone of it, or within 3 Hz at low pitch, where a quarter tone is
// narrower than the window's main lobe. The band holds the partial's whole
// vibrato, so a wavering partial is not read lower than a still one.
double partialLevel(std::span<const double> spectrum, int sampleRate, double hertz);
