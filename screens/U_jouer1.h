#pragma once

#include "ui_U_jouer1.h"

#include <QWidget>

struct Program;

// The exercise screen: plays the note, shows the aids, takes the answers.
// Created once, hidden, and shown modally by the menu for every exercise.
// Its controls are public so that tests can drive them by name.
class TF_jouer1 : public QWidget, public Ui::TF_jouer1 {
    Q_OBJECT

public:
    explicit TF_jouer1(Program& program, QWidget* parent = nullptr);

    // Shows the screen modally over the menu; returns at once, the menu
    // stays blocked until the screen closes.
    void ShowModal();

private:
    void FormShow();
    void FormClose();
    void FormKeyPress(QChar key);
    void ImagesiteClick();
    void Button1Click();
    void Button1KeyPress(QChar key);
    void AClick();
    void DClick();
    void GClick();
    void EClick();
    void Button2Click();
    // ... Button3Click to Button8Click, MediaPlayer2Notify, MediaPlayer2PostClick

    Program& m_program;
};
