#pragma once

#include <optional>
#include <string>
#include <string_view>

// A frequency heard at the microphone, named in equal temperament with
// A4 = 440 Hz: its pitch class (0 = Do … 11 = Si), its octave in scientific
// numbering (A4 is La of octave 4, C4 the Do just below it) and how far it
// lies from that note, in cents (−50 < cents ≤ +50).
struct HeardPitch {
    int pitchClass = 0;
    int octave = 0;
    double cents = 0;
};

HeardPitch heardPitchOf(double frequencyHz);

// "Do", "Do♯", "Ré" … "Si": the note's French name, as the screen shows it.
std::string_view frenchNoteName(int pitchClass);

// The answer letter that the key of that note types: La, Ré, Sol and Mi
// only, the four strings the exercises ask for; another class answers nothing.
std::optional<char> answerLetterOf(int pitchClass);

// How the player hears the deviation described. Within ±5 cents two notes
// sound as one to most ears (it is about the smallest step a trained
// violinist corrects); up to ±20 cents the ear hears a note slightly off but
// still that note; beyond, plainly out of tune.
enum class Intonation { InTune, SlightlySharp, SlightlyFlat, TooSharp, TooFlat };

struct IntonationBounds {
    int inTuneCents = 5;
    int slightlyOffCents = 20;
};

// The cents are rounded first, so that the words always agree with the
// figure shown: "+5 cents" is "juste", "+6 cents" is "un peu haut".
Intonation intonationOf(double cents, IntonationBounds bounds = {});

// The line under the verdict: « La : +12 cents, un peu haut », « Ré : juste ».
// UTF-8, with the no-break space French puts before a colon and a true
// minus sign.
std::string intonationLine(const HeardPitch& pitch);

// « Entendu : Si »: a steady note that is no answer.
std::string heardLine(const HeardPitch& pitch);
