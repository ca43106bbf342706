#pragma once

#include "ui_U_une.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>

struct Program;

// The main menu: the exercises, the aids' check boxes, the clock, the logo
// link and "&FIN". Its controls are public so that the exercise screen can
// read the aids' check boxes directly when it opens and at each play.
class TF_une : public QWidget, public Ui::TF_une {
    Q_OBJECT

public:
    explicit TF_une(Program& program, QWidget* parent = nullptr);

    QTimer Timer1;  // ticks the clock label

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void Timer1Timer();
    void ImagesiteClick();

    // The exercise buttons' handlers; the disabled buttons share them.
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SB_jouer1Click();
    void SpeedButton11Click();
    void SpeedButton6Click();
    void SpeedButton7Click();
    void SpeedButton8Click();
    void SpeedButton9Click();
    void SpeedButton10Click();
    void chooseExercise(std::int32_t exerciseType, const char* caption);
    void showClock();

    Program& m_program;
};
