#pragma once

#include "clock.h"
#include "practice_session.h"

#include <QString>

#include <functional>

class AudioInput;
class AudioOutput;
class TF_une;
class TF_jouer1;

// What the handlers of both windows share for the whole run, as the one
// program-wide record. main() builds it; tests build their own with a
// scripted clock, a temporary data folder and a silent audio output.
struct Program {
    PracticeSession session;
    QString DataFolder;    // set by the main menu's FormCreate
    ClockSource clock;     // the draws' only source of chance
    std::function<QString()> menuClock = [] { return clockText(); };  // the menu's clock label
    AudioOutput* audio = nullptr;
    AudioInput* microphone = nullptr;  // none: answering on the violin says so
    TF_une* F_une = nullptr;
    TF_jouer1* F_jouer1 = nullptr;
};
