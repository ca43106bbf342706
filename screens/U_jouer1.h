#pragma once

#include "media_player.h"
#include "practice_session.h"
#include "ui_U_jouer1.h"

#include <QTimer>
#include <QWidget>

#include <span>
#include <string>
#include <string_view>

class Announcement;
struct ListeningReport;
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

    // Plays every sound of the screen; never shown.
    MediaPlayer MediaPlayer2;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void FormClose();
    void FormKeyPress(QChar key);
    void ImagesiteClick();
    void Button1Click();
    void Button1KeyPress(QChar key);
    bool RichEdit1KeyPress(QChar key);
    void AClick();
    void DClick();
    void GClick();
    void EClick();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void MediaPlayer2Notify(MediaPlayer* sender);
    void MicrophoneReport(const ListeningReport& report);
    void MicrophoneFailed(const std::string& message);

    // Answering on the violin (the menu's CheckBox5).
    bool answersOnTheViolin() const;
    void listenWhenSilent();
    void startListening();
    void stopListening();
    void tellProblem(const QString& text);

    void answer(const AnswerLetter& letter);
    void playReferenceNote(std::string_view referenceName);
    void disable(QWidget& control);
    void focusOnOpening(QWidget* lastFocused);

    // A key that runs a button's click handler while the button is enabled,
    // from the focus that `from` names.
    enum class KeyFrom { ScreenOnly, ScreenOrPlayButton };
    struct Shortcut {
        char key;
        QPushButton* Ui_TF_jouer1::*button;
        void (TF_jouer1::*click)();
        KeyFrom from;
    };
    static std::span<const Shortcut> shortcuts();
    bool runShortcut(QChar key, bool fromPlayButton);

    Program& m_program;
    bool m_placed = false;
    Announcement* m_announcement;  // tells a screen reader each verdict and each note heard that answers nothing
    // The program's own sound dies away in the room before listening starts.
    QTimer m_dieAway;
    bool m_listening = false;
    bool m_toldProblem = false;  // the indicator shows why listening stopped or hears nothing
    QString m_playedLine;        // « La : +12 cents, un peu haut » for the answer being judged
};
