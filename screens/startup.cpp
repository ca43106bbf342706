#include "startup.h"

#include "placement.h"
#include "program.h"

std::unique_ptr<TF_une> createMainMenu(Program& program)
{
    auto menu = std::make_unique<TF_une>(program);
    program.F_une = menu.get();
    return menu;
}

std::unique_ptr<TF_jouer1> createExerciseScreen(Program& program)
{
    auto screen = std::make_unique<TF_jouer1>(program);
    program.F_jouer1 = screen.get();
    return screen;
}

Windows createWindows(Program& program)
{
    return {createMainMenu(program), createExerciseScreen(program)};
}

void showMainMenu(TF_une& menu)
{
    placeOnScreen(menu);
    menu.show();
}
