/*
 * Estimates a pitch by comparing a frame with delayed copies of itself. Each lag's squared
 * difference is divided by the running mean, a dip is picked on that curve, then refined on the
 * raw differences.
 */
#include "pitch.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

double difference(std::span<const float> samples, std::size_t lag, int window)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(window); ++i) {
        const double step = samples[i] - samples[i + lag];
        sum += step * step;
    }
    return sum;
}

}  // namespace

double yinFrequency(std::span<const float> samples, int sampleRate, int minLag, int maxLag, int window,
                    double threshold)
{
    const auto lags = static_cast<std::size_t>(maxLag) + 1;
    // One lag past maxLag, so that a dip at maxLag still has a right neighbour for the parabola.
    std::vector<double> differences(lags + 1, 0.0);
    for (std::size_t lag = 1; lag < differences.size(); ++lag)
        differences[lag] = difference(samples, lag, window);
    std::vector<double> normalised(lags, 1.0);
    double running = 0.0;
    for (std::size_t lag = 1; lag < lags; ++lag) {
        running += differences[lag];
        // Differences 4 then 2 give 2 * 2 / 6 = 0.67 at lag 2; silence stays at 1.
        normalised[lag] = running > 0.0 ? differences[lag] * static_cast<double>(lag) / running : 1.0;
    }

    auto lag = static_cast<std::size_t>(minLag);
    while (lag < lags && normalised[lag] >= threshold)
        ++lag;
    if (lag < lags) {
        while (lag + 1 < lags && normalised[lag + 1] < normalised[lag])
            ++lag;
    } else {
        lag = static_cast<std::size_t>(std::min_element(normalised.begin() + minLag, normalised.end())
                                       - normalised.begin());
    }

    // Between whole lags, the parabola through the dip and its neighbours.
    double period = static_cast<double>(lag);
    // minLag must be at least 1, or `lag - 1` can wrap. Values 4, 1, 2 give curvature 4 and shift
    // the period by +0.25.
    const double before = differences[lag - 1], here = differences[lag], after = differences[lag + 1];
    const double curvature = before - 2.0 * here + after;
    if (curvature > 0.0)
        period += 0.5 * (before - after) / curvature;
    return sampleRate / period;
}
