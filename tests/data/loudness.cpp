/*
 * Measures loudness in LUFS after ITU-R BS.1770: the samples are K-weighted by two filters, cut
 * into overlapping blocks, and averaged over the blocks that pass two gates. Averages are taken on
 * mean squares; decibels serve for the gates and the results. blockLevel() weights nothing itself,
 * so it must be given the output of kWeighted().
 */
#include "loudness.h"

#include <array>
#include <cmath>
#include <numbers>
#include <numeric>

namespace {

// Coefficients are scaled so that a[0] is 1, which is why filter() never reads it.
struct Biquad {
    std::array<double, 3> b;
    std::array<double, 3> a;
};

// The filter stages as the standard gives them at 48 kHz, redesigned for any
// rate from their analogue prototypes.
Biquad highShelf(int sampleRate)
{
    const double k = std::tan(std::numbers::pi * 1681.974450955533 / sampleRate);
    const double q = 0.7071752369554196;
    const double vh = std::pow(10.0, 3.999843853973347 / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    return {{(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0},
            {1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0}};
}

Biquad highPass(int sampleRate)
{
    const double k = std::tan(std::numbers::pi * 38.13547087602444 / sampleRate);
    const double q = 0.5003270373238773;
    const double a0 = 1.0 + k / q + k * k;
    // The numerator stays undivided by a0, unlike the shelf's, as in the standard's own table. Its
    // sum of 0 removes any constant offset.
    return {{1.0, -2.0, 1.0}, {1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0}};
}

void filter(std::vector<double>& samples, const Biquad& f)
{
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (double& sample : samples) {
        const double y = f.b[0] * sample + f.b[1] * x1 + f.b[2] * x2 - f.a[1] * y1 - f.a[2] * y2;
        // `sample` is overwritten in place, so its input value must go into x1 first.
        x2 = x1;
        x1 = sample;
        y2 = y1;
        y1 = y;
        sample = y;
    }
}

// `length` must not be 0, and start + length must stay within `weighted`.
double meanSquare(std::span<const double> weighted, std::size_t start, std::size_t length)
{
    const auto part = weighted.subspan(start, length);
    return std::transform_reduce(part.begin(), part.end(), 0.0, std::plus<>(), [](double v) { return v * v; })
         / static_cast<double>(length);
}

double lufs(double meanSquare)
{
    // Digital silence gives minus infinity, which fails every gate.
    return -0.691 + 10.0 * std::log10(meanSquare);
}

}  // namespace

std::vector<double> kWeighted(std::span<const float> samples, int sampleRate)
{
    std::vector<double> weighted(samples.begin(), samples.end());
    filter(weighted, highShelf(sampleRate));
    filter(weighted, highPass(sampleRate));
    return weighted;
}

double blockLevel(std::span<const double> weighted, std::size_t start, std::size_t length)
{
    return lufs(meanSquare(weighted, start, length));
}

double integratedLoudness(std::span<const float> samples, int sampleRate)
{
    const std::vector<double> weighted = kWeighted(samples, sampleRate);
    // At 44100 Hz a block is 17640 samples and the hop 4410, so neighbours share three quarters; a
    // tail shorter than a block is left out.
    const auto block = static_cast<std::size_t>(0.4 * sampleRate);
    const auto hop = block / 4;
    std::vector<double> blocks;
    for (std::size_t start = 0; start + block <= weighted.size(); start += hop) {
        const double power = meanSquare(weighted, start, block);
        if (lufs(power) > -70.0)
            blocks.push_back(power);
    }
    const auto gatedMean = [&](double gate) {
        double sum = 0.0;
        int count = 0;
        for (const double power : blocks) {
            if (lufs(power) > gate) {
                sum += power;
                ++count;
            }
        }
        return sum / count;
    };
    // Read from the inside out: if the blocks above -70 average -20 LUFS, the second gate is -30,
    // and the result averages only the blocks above that.
    return lufs(gatedMean(lufs(gatedMean(-70.0)) - 10.0));
}
