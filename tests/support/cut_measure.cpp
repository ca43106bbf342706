/*
 * Judges how cleanly one note gives way to another in 16-bit samples, and how long the first may
 * go on sounding. The figures for a cut come in pairs: one read from the recording around the cut,
 * the other summed from the two notes on their own, as the bound to hold it against. The time
 * limits are worked out from the environment the tests run in, through graphCycle(), where 0
 * selects the PulseAudio figures.
 */
#include "cut_measure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string_view>

namespace {

constexpr double Rate = 44100;
constexpr double Corner = 8000;
constexpr std::size_t Taps = 127;
constexpr std::size_t Window = 88;  // 2 ms
// Windows start 22 samples apart and so overlap by three quarters: a short burst falls almost
// whole into one of them, wherever it lies.
constexpr std::size_t Hop = Window / 4;

// A windowed-sinc high-pass (Blackman): over 70 dB down below about 7 kHz,
// so a loud note's fundamental does not leak into the band.
std::array<double, Taps> highPass()
{
    std::array<double, Taps> taps{};
    constexpr double cutoff = Corner / Rate;
    constexpr auto middle = static_cast<double>(Taps / 2);
    for (std::size_t i = 0; i < Taps; ++i) {
        const double n = static_cast<double>(i) - middle;
        // The sinc's limit at n = 0 is 2 * cutoff, about 0.363; the general formula would divide
        // zero by zero there.
        const double lowPass =
            n == 0 ? 2 * cutoff : std::sin(2 * std::numbers::pi * cutoff * n) / (std::numbers::pi * n);
        const double phase = 2 * std::numbers::pi * static_cast<double>(i) / (Taps - 1);
        const double blackman = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2 * phase);
        // A unit impulse less the low-pass leaves the high-pass. This needs a tap exactly in the
        // middle, so Taps must stay odd.
        taps[i] = (n == 0 ? 1.0 : 0.0) - lowPass * blackman;
    }
    return taps;
}

}  // namespace

int largestStep(const std::vector<std::int16_t>& samples, std::size_t begin, std::size_t end)
{
    int largest = 0;
    // Starting at 1 at the least keeps i - 1 in range when begin is 0.
    for (std::size_t i = std::max<std::size_t>(begin, 1); i < std::min(end, samples.size()); ++i)
        largest = std::max(largest, std::abs(samples[i] - samples[i - 1]));
    return largest;
}

double loudestHighBand(const std::vector<std::int16_t>& samples, std::size_t begin, std::size_t end)
{
    static const std::array<double, Taps> taps = highPass();
    end = std::min(end, samples.size());
    // One full window needs 127 + 88 = 215 samples. The test also keeps the unsigned subtraction
    // below from wrapping round.
    if (end < begin + Taps + Window)
        return 0;
    std::vector<double> band(end - begin - Taps);
    for (std::size_t i = 0; i < band.size(); ++i) {
        double sum = 0;
        for (std::size_t t = 0; t < Taps; ++t)
            sum += taps[t] * samples[begin + i + t];
        band[i] = sum;
    }
    double loudest = 0;
    for (std::size_t at = 0; at + Window <= band.size(); at += Hop) {
        double energy = 0;
        for (std::size_t i = at; i < at + Window; ++i)
            energy += band[i] * band[i];
        loudest = std::max(loudest, std::sqrt(energy / Window));
    }
    return loudest;
}

CutFigures measureCut(const std::vector<std::int16_t>& recording, std::size_t cut,
                      const std::vector<std::int16_t>& cutNote, std::size_t heard,
                      const std::vector<std::int16_t>& next, std::size_t overlap)
{
    constexpr std::size_t Before = static_cast<std::size_t>(Rate) / 50;
    const std::size_t after = static_cast<std::size_t>(Rate) / 25 + overlap;
    // Stops at 0 when the cut lies within the first 882 samples (20 ms), as the unsigned
    // difference would wrap.
    const std::size_t from = cut - std::min(cut, Before);
    const std::size_t heardFrom = heard - std::min(heard, Before);
    CutFigures figures;
    figures.step = largestStep(recording, from, cut + after);
    // While both notes sound, the step of their sum is at most the sum of their steps, so the two
    // maxima are added.
    figures.ownSteps = largestStep(cutNote, heardFrom, heard + after) + largestStep(next, 0, after);
    figures.highBand = loudestHighBand(recording, from, cut + after);
    figures.ownHighBand = loudestHighBand(cutNote, heardFrom, heard + after) + loudestHighBand(next, 0, after);
    return figures;
}

std::size_t overlapOf(const std::vector<std::int16_t>& recording, std::size_t cut,
                      const std::vector<std::int16_t>& next, double gain)
{
    constexpr double Rounding = 2;
    std::size_t overlap = 0;
    // Goes on to the end, as the last departure counts and not the first match: departures at 0 to
    // 99 and at 150 give 151.
    for (std::size_t i = 0; i < next.size() && cut + i < recording.size(); ++i)
        if (std::abs(recording[cut + i] - gain * next[i]) > Rounding)
            overlap = i + 1;
    return overlap;
}

std::size_t graphCycle()
{
    const char* server = std::getenv("SOUND_SERVER");
    if (!server || std::string_view(server) != "PipeWire")
        return 0;
    const char* quantum = std::getenv("PIPEWIRE_QUANTUM");
    return quantum && std::atoi(quantum) > 0 ? std::size_t(std::atoi(quantum)) : 1024;
}

std::size_t promptCut()
{
    // PulseAudio's sinks render in blocks of 5 ms with clients as short as
    // the recorder and the program's streams.
    constexpr std::size_t Block = static_cast<std::size_t>(Rate) / 200;
    // 220 + 441 = 661 samples on PulseAudio, 1024 + 441 = 1465 at a PipeWire cycle of 1024.
    return (graphCycle() > 0 ? graphCycle() : Block) + static_cast<std::size_t>(Rate) / 100;
}

std::size_t cutOverlap()
{
    const auto milliseconds = [](double ms) { return static_cast<std::size_t>(Rate * ms / 1000); };
    if (graphCycle() > 0)
        return 3 * graphCycle() + milliseconds(10);
    const char* sink = std::getenv("SINK_KIND");
    return sink && std::string_view(sink) == "tunnel" ? milliseconds(300) : milliseconds(30);
}
