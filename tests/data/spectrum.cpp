/*
 * Turns samples into a power spectrum and sums bands of it into decibel levels. powerSpectrum
 * windows and zero-pads the samples, then runs the transform in place; partialLevel recovers the
 * bin width from the spectrum's length alone, so it needs the whole spectrum.
 */
#include "spectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

// In-place iterative radix-2 transform.
void transform(std::vector<std::complex<double>>& values)
{
    const std::size_t size = values.size();
    // Bit-reversed order first: j counts with its bits mirrored, so for size 8, i = 3 pairs with j
    // = 6. Testing i < j swaps each pair once.
    for (std::size_t i = 1, j = 0; i < size; ++i) {
        std::size_t bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(values[i], values[j]);
    }
    for (std::size_t length = 2; length <= size; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(length));
        for (std::size_t start = 0; start < size; start += length) {
            std::complex<double> twiddle = 1.0;
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> even = values[start + k];
                const std::complex<double> odd = values[start + k + length / 2] * twiddle;
                values[start + k] = even + odd;
                values[start + k + length / 2] = even - odd;
                twiddle *= step;
            }
        }
    }
}

}  // namespace

std::vector<double> powerSpectrum(std::span<const float> samples, std::size_t size)
{
    std::vector<std::complex<double>> values(size);
    // Needs two samples or more: a single one would divide 0 by 0.
    const double last = static_cast<double>(samples.size() - 1);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / last);
        values[i] = hann * samples[i];
    }
    transform(values);
    // Real input mirrors its upper half, so size 8 keeps 5 bins.
    std::vector<double> power(size / 2 + 1);
    for (std::size_t bin = 0; bin < power.size(); ++bin)
        power[bin] = std::norm(values[bin]);
    return power;
}

double partialLevel(std::span<const double> spectrum, int sampleRate, double hertz)
{
    constexpr double QuarterTone = 1.0293022366434921;  // 2^(1/24)
    constexpr double NarrowestHalfBandHertz = 3.0;
    const double binHertz = sampleRate / (2.0 * static_cast<double>(spectrum.size() - 1));
    // The wider band wins: at 55 Hz, 52 to 58 Hz instead of 53.4 to 56.6.
    const double low = std::min(hertz / QuarterTone, hertz - NarrowestHalfBandHertz);
    const double high = std::max(hertz * QuarterTone, hertz + NarrowestHalfBandHertz);
    const auto first = static_cast<std::size_t>(std::ceil(low / binHertz));
    const auto last = std::min(static_cast<std::size_t>(std::floor(high / binHertz)), spectrum.size() - 1);
    // Keeps the logarithm finite: an empty or silent band reads -300 dB.
    double power = 1e-30;
    for (std::size_t bin = first; bin <= last; ++bin)
        power += spectrum[bin];
    return 10.0 * std::log10(power);
}
