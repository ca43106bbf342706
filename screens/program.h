#pragma once

#include "clock.h"
#include "practice_session.h"

#include <QString>

#include <functional>
#include <memory>

class AudioInput;
class AudioOutput;
class TF_une;
class TF_jouer1;

// What the handlers of both windows share for the whole run, as the one
// program-wide record, and the two windows themselves. main() builds it; tests
// build their own with a scripted clock, a temporary data folder and a silent
// audio output. Set the clock and the audio before asking for a window, and
// keep the program where it was built: the windows hold its address.
struct Program {
    Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    // The exercise screen goes first, as it reads the menu's check boxes.
    ~Program();

    PracticeSession session;
    QString DataFolder;  // set by the main menu's FormCreate
    ClockSource clock;   // the draws' only source of chance
    // The menu's clock label.
    std::function<QString()> menuClock = [] { return clockText(); };
    AudioOutput* audio = nullptr;
    AudioInput* microphone = nullptr;  // none: answering on the violin says so

    // The main menu, the main window: made at the first call, hidden.
    TF_une& F_une();
    // The exercise screen: made at the first call, hidden, after the menu.
    // Until something needs it, it does not exist.
    TF_jouer1& F_jouer1();

private:
    std::unique_ptr<TF_une> m_menu;
    std::unique_ptr<TF_jouer1> m_exerciseScreen;
};
