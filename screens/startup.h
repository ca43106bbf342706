#pragma once

#include <functional>

class QWidget;
class TF_une;

// How the program starts, the same in main(), the tests and the benchmarks:
//   1. the QApplication, then prepareApplication();
//   2. a Program (program.h), given its clock and its sound output;
//   3. showMainMenu(program.F_une()): the menu is made at that first call,
//      which records the data folder;
//   4. the exercise screen is made at its first need, program.F_jouer1();
//      main() asks for it as soon as the menu has painted (afterFirstPaint),
//      so that the first exercise opens at once.

// The application's name and version, the fonts the windows were laid out
// in, and Qt's own texts in French; once the application object exists,
// before the first window.
void prepareApplication();

// Shows the menu centred on its screen.
void showMainMenu(TF_une& menu);

// Calls `then` once `window` has painted for the first time and its picture
// has gone to the screen: work that the window does not need waits for it.
void afterFirstPaint(QWidget& window, std::function<void()> then);
