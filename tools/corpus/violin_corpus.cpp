/*
 * Synthesises the listening corpus in memory and writes single items to disk. bowedNote names an
 * item first, because the name seeds its Draws, then lays a stroke into a silent buffer with bow
 * and, if asked, adds pink noise with addRoom. notes runs bowedNote over a grid of pitches on
 * several threads, while answersNothing builds its sounds one after another. One Draws feeds a
 * whole item, so the order of draws is part of the sound: adding or moving one changes what
 * follows.
 */
#include "violin_corpus.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

namespace corpus {
namespace {

constexpr double TwoPi = 2 * std::numbers::pi;
constexpr double NoteLevel = 0.25;  // the note's peak, about −12 dBFS

// std::mt19937_64 gives the same numbers everywhere; the standard's
// distributions do not, so the draws are made here.
class Draws {
public:
    explicit Draws(std::uint64_t seed)
        : m_engine(seed)
    {
    }
    // The top 53 bits, as many as a double holds exactly, times 2^-53 give a fraction from 0 up to
    // but not including 1.
    double uniform(double low, double high) { return low + (high - low) * double(m_engine() >> 11) * 0x1.0p-53; }
    double white() { return uniform(-1, 1); }

private:
    std::mt19937_64 m_engine;
};

// Mixes in one byte at a time, wrapping modulo 2^64. Renaming an item therefore changes its random
// draws.
std::uint64_t seedOf(const std::string& name)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : name)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

double hzOf(double midi)
{
    // Twelve steps double the frequency: 69 gives 440 Hz, 57 gives 220 Hz.
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

int sampleCount(double seconds)
{
    return static_cast<int>(std::lround(seconds * SampleRate));
}

// Paul Kellet's filter: white noise to pink within 0.05 dB over the audio band.
std::vector<float> pinkNoise(int count, Draws& draws)
{
    std::vector<float> out(static_cast<std::size_t>(count));
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (float& sample : out) {
        const double white = draws.white();
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        // b6 still holds the previous sample's share of white noise here, so it must be updated
        // after this sum.
        sample = float((b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362) * 0.11);
        b6 = white * 0.115926;
    }
    return out;
}

double rms(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    double energy = 0;
    for (std::size_t i = from; i < to; ++i)
        energy += double(samples[i]) * samples[i];
    // The floor of 1 makes an empty range give 0 instead of dividing by zero.
    return std::sqrt(energy / double(std::max<std::size_t>(1, to - from)));
}

// Adds pink noise over the whole item at `belowDb` under the RMS of
// [from, to).
void addRoom(std::vector<float>& samples, std::size_t from, std::size_t to, double belowDb, Draws& draws)
{
    std::vector<float> noise = pinkNoise(static_cast<int>(samples.size()), draws);
    // Scales the noise to unit RMS, then to the wanted level: `belowDb` of 20 leaves a tenth of
    // the note's RMS.
    const double gain = rms(samples, from, to) * std::pow(10.0, -belowDb / 20) / rms(noise, 0, noise.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] += float(gain * noise[i]);
}

// A bowed string from `start` for `seconds`: harmonics at 1/n up to 12 kHz,
// each with its own phase, under a 40 ms attack and 60 ms release; the bow's
// noise 35 dB under the note. `centsAt(t)` bends the pitch.
template <class Bend>
void bow(std::vector<float>& out, double start, double seconds, double midi, Bend centsAt, Draws& draws,
         double level = NoteLevel)
{
    const double baseHz = hzOf(midi);
    // C2 at about 65 Hz would fit 183 harmonics and is cut to 30; B6 at about 1976 Hz gets 6.
    const int harmonics = std::max(1, std::min(30, int(12000 / baseHz)));
    std::vector<double> phases(static_cast<std::size_t>(harmonics));
    for (double& phase : phases)
        phase = draws.uniform(0, TwoPi);
    // Dividing by the sum of the 1/n weights keeps the harmonics' total within ±1, however many
    // there are.
    double norm = 0;
    for (int n = 1; n <= harmonics; ++n)
        norm += 1.0 / n;

    const int first = sampleCount(start);
    const int count = sampleCount(seconds);
    double cycle = 0;  // the fundamental's phase, integrated so that bends stay smooth
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / SampleRate;
        // Rises from 0 to 1 in the first 40 ms and falls over the last 60 ms: a 0.6 s note is at
        // half height at 0.02 s and starts to fade at 0.54 s.
        const double envelope = std::min({1.0, t / 0.04, (seconds - t) / 0.06});
        const double hz = baseHz * std::pow(2.0, centsAt(t) / 1200);
        cycle += TwoPi * hz / SampleRate;
        double sample = 0;
        // The bent pitch is checked for each sample, so that harmonics do not pass half the sample
        // rate and fold back. The glissando starts with 30 harmonics at 196 Hz and ends near 784
        // Hz, where only 25 stay under 19845 Hz.
        for (int n = 1; n <= harmonics && n * hz < 0.45 * SampleRate; ++n)
            sample += std::sin(n * cycle + phases[static_cast<std::size_t>(n - 1)]) / n;
        sample = level * envelope * (sample / norm * 1.6 + 0.018 * draws.white());
        const auto at = static_cast<std::size_t>(first + i);
        // Adding lets strokes overlap, as chords need; whatever runs past the buffer's end is
        // dropped.
        if (at < out.size())
            out[at] += float(sample);
    }
}

std::vector<float> silenceOf(double seconds)
{
    return std::vector<float>(static_cast<std::size_t>(sampleCount(seconds)), 0.0f);
}

const char* const ClassNames[12] = {"c", "cs", "d", "ds", "e", "f", "fs", "g", "gs", "a", "as", "b"};

std::string noteName(int midi, double detune, bool vibrato, bool room)
{
    // For example, 69 with a detune of 25 and vibrato becomes "a4+25-vib". Cents are rounded, so
    // detunes that round alike share a name and a seed.
    std::string name = ClassNames[midi % 12] + std::to_string(midi / 12 - 1);
    name += detune < 0 ? "-" : "+";
    name += std::to_string(int(std::lround(std::abs(detune))));
    if (vibrato)
        name += "-vib";
    if (room)
        name += "-room";
    return name;
}

}  // namespace

Item bowedNote(int midi, double detuneCents, bool vibrato, bool roomNoise)
{
    Item item{noteName(midi, detuneCents, vibrato, roomNoise), midi, detuneCents, vibrato, roomNoise, {}};
    Draws draws(seedOf(item.name));
    item.samples = silenceOf(OnsetSeconds + NoteSeconds + TailSeconds);
    // Rate and phase are drawn even without vibrato, where a depth of 0 cancels them; skipping
    // them would shift the later draws of plain notes.
    const double rate = draws.uniform(5, 6);
    const double phase = draws.uniform(0, TwoPi);
    const double depth = vibrato ? 20 : 0;
    bow(
        item.samples, OnsetSeconds, NoteSeconds, midi,
        [&](double t) { return detuneCents + depth * std::sin(TwoPi * rate * t + phase); }, draws);
    if (roomNoise) {
        // Measures the note from 0.40 to 0.90 s, leaving out the attack and nearly all the
        // release, which would lower the RMS and so the noise.
        const auto from = static_cast<std::size_t>(sampleCount(OnsetSeconds + 0.05));
        addRoom(item.samples, from, from + static_cast<std::size_t>(sampleCount(NoteSeconds - 0.1)), 20, draws);
    }
    return item;
}

// Each note comes from its own seed, so they are made side by side, spread
// over the machine's cores, and are the same whatever their order.
std::vector<Item> notes()
{
    struct Note {
        int midi;
        double detune;
        bool vibrato;
        bool room;
    };
    std::vector<Note> wanted;
    // Each of the 60 pitches gets 14 plain and 6 vibrato items, 1200 in all. Vibrato detunes stop
    // at ±20 because its own swing adds another 20 cents.
    for (int midi = 36; midi <= 95; ++midi) {  // C2 to B6
        for (double detune : {-40.0, -25.0, -10.0, 0.0, 10.0, 25.0, 40.0})
            for (bool room : {false, true})
                wanted.push_back({midi, detune, false, room});
        for (double detune : {-20.0, 0.0, 20.0})
            for (bool room : {false, true})
                wanted.push_back({midi, detune, true, room});
    }
    std::vector<Item> items(wanted.size());
    // hardware_concurrency may return 0 when the count is unknown; at least two workers also keeps
    // the stride below from being 0.
    const std::size_t workers = std::max(2u, std::thread::hardware_concurrency());
    std::vector<std::jthread> threads;
    for (std::size_t first = 0; first < workers; ++first)
        threads.emplace_back([&, first] {
            // Worker `first` takes every `workers`-th index, so no two threads write the same
            // element and no lock is needed. `items` has its full size beforehand and must not be
            // resized meanwhile.
            for (std::size_t n = first; n < wanted.size(); n += workers)
                items[n] = bowedNote(wanted[n].midi, wanted[n].detune, wanted[n].vibrato, wanted[n].room);
        });
    // Destroying a jthread joins it, so this waits for all the notes; without it `items` could be
    // returned while still being filled.
    threads.clear();
    return items;
}

std::vector<Item> answersNothing()
{
    std::vector<Item> items;
    // Long enough for the one-second glissando and 0.25 s of silence after it.
    const double seconds = OnsetSeconds + 1.25;
    const auto add = [&](std::string name, auto make) {
        // The name is moved into the item first, so the seed must be taken from item.name.
        Item item{std::move(name), -1, 0, false, false, silenceOf(seconds)};
        Draws draws(seedOf(item.name));
        make(item.samples, draws);
        items.push_back(std::move(item));
    };

    add("silence", [](std::vector<float>&, Draws&) {});
    add("room", [](std::vector<float>& out, Draws& draws) {
        const std::vector<float> noise = pinkNoise(static_cast<int>(out.size()), draws);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = 0.02f * noise[i];
    });
    // Double stops a violinist plays: a third, a sixth, a fifth and a second.
    for (const auto& [name, low, high] : {std::tuple{"chord-third", 57, 61}, std::tuple{"chord-sixth", 62, 71},
                                          std::tuple{"chord-fifth", 55, 62}, std::tuple{"chord-second", 69, 71}}) {
        add(name, [low, high](std::vector<float>& out, Draws& draws) {
            const auto still = [](double) { return 0.0; };
            // Each string plays at half level, so together they peak no higher than a single note
            // may.
            bow(out, OnsetSeconds, NoteSeconds, low, still, draws, NoteLevel / 2);
            bow(out, OnsetSeconds, NoteSeconds, high, still, draws, NoteLevel / 2);
        });
    }
    // Two octaves up in a second: G3 to G5.
    add("glissando", [](std::vector<float>& out, Draws& draws) {
        // The bend is in cents: 1200 at half a second, one octave up, and 2400 at the end.
        bow(
            out, OnsetSeconds, 1.0, 55, [](double t) { return 2400 * t; }, draws);
    });
    // A bow pressed too hard: noise in the string's band, in bursts of the
    // bow's sticking and slipping.
    add("scratch", [](std::vector<float>& out, Draws& draws) {
        const int first = sampleCount(OnsetSeconds);
        double low = 0, band = 0;
        for (int i = 0; i < sampleCount(0.4); ++i) {
            const double t = double(i) / SampleRate;
            low += 0.3 * (draws.white() - low);
            band = low - band * 0.2;
            // Swells between 0 and 1 around 37 times a second, with a phase jitter of up to 3
            // radians drawn anew for each sample.
            const double bursts = 0.5 + 0.5 * std::sin(TwoPi * 37 * t + 3 * draws.uniform(0, 1));
            // The 10 ms ramp avoids a click at the start. The scratch ends at 0.75 s of a 1.6 s
            // buffer, so the index needs no check.
            out[static_cast<std::size_t>(first + i)] = float(0.3 * band * bursts * std::min(1.0, t / 0.01));
        }
    });
    return items;
}

bool writeWav(const std::string& path, const std::vector<float>& samples)
{
    SF_INFO info{};
    info.samplerate = SampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    const auto count = static_cast<sf_count_t>(samples.size());
    const bool whole = sf_writef_float(file, samples.data(), count) == count;
    // sf_close comes first in the condition so that the file is closed even after a short write.
    return sf_close(file) == 0 && whole;
}

}  // namespace corpus
