#pragma once

#include "ui_U_une.h"

#include <QWidget>

struct Program;

// The main menu: the exercises, the aids' check boxes, the clock, the logo
// link and "&FIN". Its controls are public so that the exercise screen can
// read the check boxes, as the program always has.
class TF_une : public QWidget, public Ui::TF_une {
    Q_OBJECT

public:
    explicit TF_une(Program& program, QWidget* parent = nullptr);

private:
    void FormCreate();
    void FormShow();
    void Timer1Timer();
    void ImagesiteClick();
    // ... one handler per menu action, e.g. SpeedButton1Click, SB_jouer1Click

    Program& m_program;
};
