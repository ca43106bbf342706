#include "program.h"

#include "U_jouer1.h"
#include "U_une.h"

Program::Program() = default;

Program::~Program() = default;

TF_une& Program::F_une()
{
    if (!m_menu)
        m_menu = std::make_unique<TF_une>(*this);
    return *m_menu;
}

TF_jouer1& Program::F_jouer1()
{
    if (!m_exerciseScreen) {
        TF_une& menu = F_une();
        m_exerciseScreen = std::make_unique<TF_jouer1>(*this);
        // The menu takes the keyboard back each time the screen closes.
        m_exerciseScreen->installEventFilter(&menu);
    }
    return *m_exerciseScreen;
}
