#include "startup.h"

#include "program.h"

#include <QScreen>

Windows createWindows(Program& program)
{
    Windows windows;
    windows.menu = std::make_unique<TF_une>(program);
    program.F_une = windows.menu.get();
    windows.exercise = std::make_unique<TF_jouer1>(program);
    program.F_jouer1 = windows.exercise.get();
    return windows;
}

void showMainMenu(TF_une& menu)
{
    menu.move(menu.screen()->availableGeometry().center() - menu.rect().center());
    menu.show();
}
