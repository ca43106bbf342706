#pragma once

#include "U_jouer1.h"
#include "U_une.h"

#include <functional>
#include <memory>

struct Program;

// The program's two windows, each created once for the whole run. The
// exercise screen is destroyed first, as it reads the menu's check boxes.
struct Windows {
    std::unique_ptr<TF_une> menu;
    std::unique_ptr<TF_jouer1> exercise;
};

// Create the menu, the main window, whose creation records the data folder,
// and the exercise screen, hidden; each is recorded in `program`. The menu
// comes first.
std::unique_ptr<TF_une> createMainMenu(Program& program);
std::unique_ptr<TF_jouer1> createExerciseScreen(Program& program);

// Both windows, the menu first.
Windows createWindows(Program& program);

// Shows the menu centred on its screen.
void showMainMenu(TF_une& menu);

// Calls `then` once `window` has painted for the first time and its picture
// has gone to the screen: work that the window does not need waits for it.
void afterFirstPaint(QWidget& window, std::function<void()> then);
