#pragma once

#include "U_jouer1.h"
#include "U_une.h"
#include "program.h"
#include "startup.h"

#include <QString>

#include <array>
#include <memory>

// The menu button that chooses each exercise type; 11 only has disabled ones.
// clang-format off
constexpr std::array<QToolButton* Ui_TF_une::*, 12> MenuButtonOfType{
    nullptr,
    &Ui_TF_une::SpeedButton1, &Ui_TF_une::SpeedButton2, &Ui_TF_une::SpeedButton3,
    &Ui_TF_une::SpeedButton4, &Ui_TF_une::SpeedButton5, &Ui_TF_une::SB_jouer1,
    &Ui_TF_une::SpeedButton11, &Ui_TF_une::SpeedButton6, &Ui_TF_une::SpeedButton7,
    &Ui_TF_une::SpeedButton8, &Ui_TF_une::SpeedButton10,
};
// clang-format on

// Always the same time of day, so the draws repeat from run to run.
ClockSource fixedClock(const char* time);

// The time of day moving on by one second every third reading.
struct ScriptedClock {
    int start;  // seconds since midnight
    std::shared_ptr<int> readings = std::make_shared<int>(0);

    ClockText operator()() const;
};

// A second per reading: each answer draws from a second of its own.
struct FastClock {
    std::shared_ptr<int> seconds = std::make_shared<int>(9 * 3600);

    ClockText operator()() const;
};

// Clicks where the user would, through the window system: the button takes
// the focus as it does, and a modal window blocks the click.
void click(QWidget& control);

// A program of the test's own, started as main() starts it, with both windows
// created before the menu shows; on the way out the exercise screen is
// closed. Lives where it was built (the windows hold its address): keep it in
// a std::optional and emplace it.
struct TestWindows {
    // An empty `dataFolder` keeps the folder the menu recorded at creation.
    TestWindows(ClockSource clock, AudioOutput& audio, const QString& dataFolder = {});
    TestWindows(const TestWindows&) = delete;
    TestWindows& operator=(const TestWindows&) = delete;
    ~TestWindows();

    TF_une& menu() { return program.F_une(); }
    TF_jouer1& screen() { return program.F_jouer1(); }

    // The exercises whose menu buttons ship disabled become reachable too.
    void enableEveryExercise();

    // Shows the menu and waits for it to take the keyboard; false if it never does.
    [[nodiscard]] bool showMenu();

    Program program;
};
