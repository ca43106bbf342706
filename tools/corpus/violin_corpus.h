#pragma once

#include <string>
#include <vector>

// The sounds that the listening tests and benchmarks play to the program:
// bowed notes made by additive synthesis (a bowed string's harmonics falling
// as 1/n, a bow's attack and noise), and sounds that must answer nothing.
// Every item is made from its own seed, so the corpus is the same on every
// machine and in every run.
namespace corpus {

constexpr int SampleRate = 44100;
// Each note item: room (or silence) first, then the note from `onsetSeconds`.
constexpr double OnsetSeconds = 0.35;
constexpr double NoteSeconds = 0.6;
constexpr double TailSeconds = 0.25;

struct Item {
    std::string name;  // also its file name, without ".wav"
    int midi = -1;     // the note's nearest tempered note; -1 for a sound of the "nothing" set
    double detuneCents = 0;
    bool vibrato = false;
    bool roomNoise = false;
    std::vector<float> samples;  // mono, SampleRate
};

// Every class, octaves 2 to 6, detuned −40 to +40 cents, with and without
// vibrato (±20 cents at 5 to 6 Hz, kept within ±40 of the class), clean and
// with pink room noise at 20 dB below the note.
std::vector<Item> notes();

// Silence, room noise, two-note chords, a glissando, a bow's scratch.
std::vector<Item> answersNothing();

// One bowed note, for tests that play a single note.
Item bowedNote(int midi, double detuneCents, bool vibrato, bool roomNoise);

// Writes samples as a 16-bit mono WAV file at SampleRate, for playing into
// a microphone; false when the file cannot be written whole.
bool writeWav(const std::string& path, const std::vector<float>& samples);

}  // namespace corpus
