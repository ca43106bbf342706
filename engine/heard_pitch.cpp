/*
 * Turns a frequency into the nearest tempered note and its deviation in cents, then into the
 * French lines shown to the user. heardPitchOf produces the numbers; the other functions name the
 * pitch class, grade the deviation and assemble the text.
 */
#include "heard_pitch.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

constexpr double A4Hz = 440.0;
constexpr int A4Midi = 69;

constexpr std::array<std::string_view, 12> FrenchNames{
    "Do", "Do♯", "Ré", "Ré♯", "Mi", "Fa", "Fa♯", "Sol", "Sol♯", "La", "La♯", "Si",
};

// Pitch classes count semitones above Do, hence 2 for Ré and 9 for La.
constexpr std::array<std::pair<int, char>, 4> AnswerLetters{{
    {2, 'd'},
    {4, 'e'},
    {7, 'g'},
    {9, 'a'},
}};

constexpr std::string_view NoBreakSpace = "\u00a0";
constexpr std::string_view MinusSign = "\u2212";

// By Intonation, in its order.
constexpr std::array<std::string_view, 5> IntonationWords{
    "juste", "un peu haut", "un peu bas", "trop haut", "trop bas",
};

// The enumerator's value is the index, so reordering Intonation without this table would swap the
// words.
std::string_view wordsFor(Intonation intonation)
{
    return IntonationWords.at(static_cast<std::size_t>(intonation));
}

}  // namespace

HeardPitch heardPitchOf(double frequencyHz)
{
    // Needs a positive frequency, as the logarithm of zero is not finite. 440 Hz gives 69, and
    // each doubling adds 12.
    const double semitones = 12.0 * std::log2(frequencyHz / A4Hz) + A4Midi;
    // Rounding half up keeps +50 cents on the lower note, so cents stay in (−50, +50].
    const int midi = static_cast<int>(std::ceil(semitones - 0.5));
    // The remainder of a negative number is negative in C++; adding 12 brings -1 to 11, for
    // instance.
    const int pitchClass = ((midi % 12) + 12) % 12;
    // Subtracting the class first makes the division exact: (69 - 9) / 12 - 1 = 4 for A4.
    const int octave = (midi - pitchClass) / 12 - 1;
    return {pitchClass, octave, (semitones - midi) * 100.0};
}

// A class outside 0 to 11 throws std::out_of_range.
std::string_view frenchNoteName(int pitchClass)
{
    return FrenchNames.at(static_cast<std::size_t>(pitchClass));
}

std::optional<char> answerLetterOf(int pitchClass)
{
    for (const auto& [cls, letter] : AnswerLetters)
        if (cls == pitchClass)
            return letter;
    return std::nullopt;
}

Intonation intonationOf(double cents, IntonationBounds bounds)
{
    // Halves round away from zero: 5.5 becomes 6, and -20.5 becomes -21, which is too flat.
    const long rounded = std::lround(cents);
    if (std::labs(rounded) <= bounds.inTuneCents)
        return Intonation::InTune;
    if (rounded > 0)
        return rounded <= bounds.slightlyOffCents ? Intonation::SlightlySharp : Intonation::TooSharp;
    return -rounded <= bounds.slightlyOffCents ? Intonation::SlightlyFlat : Intonation::TooFlat;
}

std::string intonationLine(const HeardPitch& pitch)
{
    std::string line{frenchNoteName(pitch.pitchClass)};
    line += NoBreakSpace;
    line += ": ";
    const Intonation intonation = intonationOf(pitch.cents);
    if (intonation != Intonation::InTune) {
        const long rounded = std::lround(pitch.cents);
        line += rounded > 0 ? std::string_view("+") : MinusSign;
        // The sign is already written, so only the magnitude is added; otherwise a flat note would
        // show two minus signs.
        line += std::to_string(std::labs(rounded));
        line += " cents, ";
    }
    line += wordsFor(intonation);
    return line;
}

std::string heardLine(const HeardPitch& pitch)
{
    std::string line{"Entendu"};
    line += NoBreakSpace;
    line += ": ";
    line += frenchNoteName(pitch.pitchClass);
    return line;
}
