#pragma once

#include <QImage>
#include <QRgb>

#include <algorithm>
#include <cmath>
#include <map>

// WCAG's relative luminance and contrast ratio, measured on what was drawn.

inline double luminance(QRgb pixel)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(pixel)) + 0.7152 * linear(qGreen(pixel)) + 0.0722 * linear(qBlue(pixel));
}

inline double contrast(QRgb a, QRgb b)
{
    const double first = luminance(a);
    const double second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

inline QRgb mostFrequent(const QImage& image)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    return std::ranges::max_element(counts, {}, &std::pair<const QRgb, int>::second)->first;
}

// The contrast of a caption: its background is the commonest colour of the
// box, its text the pixel that stands out most from it (the anti-aliased
// edges only lower the figure).
inline double captionContrast(const QImage& box)
{
    const QRgb background = mostFrequent(box);
    double best = 1.0;
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x)
            best = std::max(best, contrast(box.pixel(x, y), background));
    return best;
}

// How many pixels of `shot` stand out by `ratio` or more from `against`.
inline int pixelsStandingOut(const QImage& shot, QRgb against, double ratio)
{
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            count += contrast(shot.pixel(x, y), against) >= ratio;
    return count;
}

// How many pixels changed by `ratio` or more between two shots of one place.
inline int pixelsChanged(const QImage& before, const QImage& after, double ratio)
{
    int count = 0;
    for (int y = 0; y < std::min(before.height(), after.height()); ++y)
        for (int x = 0; x < std::min(before.width(), after.width()); ++x)
            count += contrast(before.pixel(x, y), after.pixel(x, y)) >= ratio;
    return count;
}
