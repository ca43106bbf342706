#include "U_jouer1.h"

#include "U_une.h"
#include "accessibility.h"
#include "audio_input.h"
#include "button_style.h"
#include "clock.h"
#include "data_files.h"
#include "exercise_catalogue.h"
#include "focus.h"
#include "fonts.h"
#include "heard_pitch.h"
#include "picture.h"
#include "placement.h"
#include "plain_accelerator.h"
#include "program.h"
#include "report_box.h"
#include "resources.h"
#include "rich_text.h"
#include "web_link.h"
#include "window_palette.h"

#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QShowEvent>

#include <algorithm>
#include <array>
#include <span>
#include <utility>

namespace {

using Control = QPushButton* Ui_TF_jouer1::*;

// The answer buttons, in the order in which every code path disables them.
constexpr std::array<Control, 7> AnswerButtons{
    &Ui_TF_jouer1::D, &Ui_TF_jouer1::A, &Ui_TF_jouer1::G, &Ui_TF_jouer1::E,
    &Ui_TF_jouer1::F, &Ui_TF_jouer1::C, &Ui_TF_jouer1::B,
};

// The buttons that playing the note can enable, by the letter they answer.
constexpr std::array<std::pair<char, Control>, 4> AnswerButtonOfLetter{{
    {'d', &Ui_TF_jouer1::D},
    {'a', &Ui_TF_jouer1::A},
    {'g', &Ui_TF_jouer1::G},
    {'e', &Ui_TF_jouer1::E},
}};

// After the program's own note has ended at the output: a room's echo
// falls some 30 dB in a quarter of a second, and the steadiness rule waits
// for any rest of it to fall under the room's level before a note counts.
constexpr int DieAwayMilliseconds = 300;

// The level meter shows 60 dB, from the quietest room to full scale.
int meterValue(double levelDb)
{
    return static_cast<int>(std::clamp(levelDb + 60.0, 0.0, 60.0) * 100.0 / 60.0);
}

// The labels grow to the right with their text, as they were laid out.
void showText(QLabel& label, const QString& text)
{
    label.setText(text);
    label.adjustSize();
}

// The counters show their digits; a screen reader says what each counts.
void showCounters(Ui_TF_jouer1& screen, const PracticeSession& session)
{
    showText(*screen.Label1, QString::number(session.TryCount));
    showText(*screen.Label2, QString::number(session.RightCount));
    screen.Label1->setAccessibleName(QStringLiteral("Essais\u00a0: %1").arg(session.TryCount));
    screen.Label2->setAccessibleName(QStringLiteral("Bonnes réponses\u00a0: %1").arg(session.RightCount));
}

// On failure the control keeps the picture it showed.
void showPicture(PictureLabel& image, const QString& fileName)
{
    image.setPixmap(QPixmap::fromImage(loadPicture(fileName)));
}

}  // namespace

TF_jouer1::TF_jouer1(Program& program, QWidget* parent)
    : QWidget(parent)
    , MediaPlayer2(*program.audio)
    , m_program(program)
{
    useAccessibleRoles();
    setupUi(this);
    useInstalledFamilies(*this);
    m_announcement = new Announcement(this);
    useDesignedPalette(*this);
    useButtonStyle(*this);
    outlineText(*Label3);
    setWindowModality(Qt::ApplicationModal);
    RichEdit1->viewport()->setCursor(Qt::PointingHandCursor);
    RichEdit1->installEventFilter(this);
    BitBtn1->setIcon(QIcon(MenuGlyphResource));
    Imagesite->setPixmap(windowPicture(LogoResource));

    connectGuarded(Button1, &QPushButton::clicked, this, &TF_jouer1::Button1Click);
    connectGuarded(A, &QPushButton::clicked, this, &TF_jouer1::AClick);
    connectGuarded(D, &QPushButton::clicked, this, &TF_jouer1::DClick);
    connectGuarded(G, &QPushButton::clicked, this, &TF_jouer1::GClick);
    connectGuarded(E, &QPushButton::clicked, this, &TF_jouer1::EClick);
    for (QPushButton* reserved : {B, F, C})
        connectGuarded(reserved, &QPushButton::clicked, this, &TF_jouer1::DClick);
    connectGuarded(Button2, &QPushButton::clicked, this, &TF_jouer1::Button2Click);
    connectGuarded(Button3, &QPushButton::clicked, this, &TF_jouer1::Button3Click);
    connectGuarded(Button4, &QPushButton::clicked, this, &TF_jouer1::Button4Click);
    connectGuarded(Button5, &QPushButton::clicked, this, &TF_jouer1::Button5Click);
    connectGuarded(Button6, &QPushButton::clicked, this, &TF_jouer1::Button6Click);
    connectGuarded(Button7, &QPushButton::clicked, this, &TF_jouer1::Button7Click);
    connectGuarded(Button8, &QPushButton::clicked, this, &TF_jouer1::Button8Click);
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
    connectGuarded(Imagesite, &ClickableLabel::clicked, this, &TF_jouer1::ImagesiteClick);
    connectGuarded(&MediaPlayer2, &MediaPlayer::notified, this, &TF_jouer1::MediaPlayer2Notify);
    m_dieAway.setSingleShot(true);
    m_dieAway.setInterval(DieAwayMilliseconds);
    connectGuarded(&m_dieAway, &QTimer::timeout, this, &TF_jouer1::startListening);
}

void TF_jouer1::ShowModal()
{
    if (!m_placed) {
        placeOnScreen(*this);
        m_placed = true;
    }
    show();
}

void TF_jouer1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Restoring the window from the task bar is not an opening.
    if (event->spontaneous())
        return;
    QWidget* lastFocused = focusWidget();
    guarded([this] { FormShow(); });
    focusOnOpening(lastFocused);
}

void TF_jouer1::closeEvent(QCloseEvent* event)
{
    guarded([this] { FormClose(); });
    QWidget::closeEvent(event);
}

void TF_jouer1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RichEdit1->setGeometry(0, height() - RichEdit1->height(), width(), RichEdit1->height());
}

namespace {

QChar typedCharacter(const QKeyEvent& event)
{
    const QString text = event.text();
    return text.size() == 1 ? text.front() : QChar();
}

}  // namespace

// Characters that the focused control leaves unhandled come up to the window.
void TF_jouer1::keyPressEvent(QKeyEvent* event)
{
    const QWidget* focused = focusWidget();
    const QChar key = typedCharacter(*event);
    if (event->matches(QKeySequence::Cancel)) {
        BitBtn1->click();
        return;
    }
    if (focused == Button1)
        guarded([&] { Button1KeyPress(key); });
    else if (focused == this)
        guarded([&] { FormKeyPress(key); });

    // The caption's accelerator works without Alt while a button or the window
    // itself holds the focus, but not in the text box.
    if ((focused == this || qobject_cast<const QPushButton*>(focused)) && isPlainAccelerator(*event, *BitBtn1))
        BitBtn1->click();
    QWidget::keyPressEvent(event);
}

// The text box would take the space bar to scroll: a user who clicked in the
// text to read it still plays and answers with the keys, as on "JOUER LA
// NOTE", whenever the key's button can be pressed.
bool TF_jouer1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != RichEdit1 || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    bool handled = false;
    guarded([&] { handled = RichEdit1KeyPress(typedCharacter(*static_cast<QKeyEvent*>(event))); });
    return handled;
}

void TF_jouer1::FormShow()
{
    PracticeSession& session = m_program.session;
    const TF_une& menu = m_program.F_une();

    for (Control button : AnswerButtons)
        disable(*(this->*button));
    for (QPushButton* button : {Button2, Button3, Button4, Button5, Button6, Button7, Button8})
        button->setVisible(menu.CheckBox2->isChecked());
    if (!menu.CheckBox3->isChecked())
        Image3->clear();
    const ClockText clock = m_program.clock();
    Imagesite->setVisible(true);
    session.StartExercise();
    Image2->clear();
    Image2->setAccessibleName(QString());
    showCounters(*this, session);
    m_announcement->hide();
    showText(*Label3, QString());
    Button1->setEnabled(true);
    SB_retour->setVisible(false);
    SB_suite->setVisible(false);
    m_toldProblem = false;
    stopListening();
    LabelJustesse->setText(QString());
    NiveauMicro->setVisible(false);

    const ExerciseInfo& exercise = ExerciseInfoFor(session.ExerciseType);
    if (!exercise.PlayEnabled)
        disable(*Button1);
    if (exercise.DrawsFirstNote) {
        session.DrawFirstNote(clock);
        MediaPlayer2.Notify = true;
        MediaPlayer2.FileName = noteSound(m_program.DataFolder, session.NoteName);
        MediaPlayer2.Open();
    }
    if (!exercise.OpeningPicture.empty()) {
        showPicture(*Image1, exerciseFile(m_program.DataFolder, exercise.OpeningPicture));
        Image1->setVisible(true);
    }
    if (!exercise.OpeningText.empty())
        loadRichText(exerciseFile(m_program.DataFolder, exercise.OpeningText), *RichEdit1->document());
}

// The screen itself keeps the focus when its focused control is disabled, so
// that the keys go on to FormKeyPress; Qt would pass it on to the next control.
void TF_jouer1::disable(QWidget& control)
{
    if (focusWidget() == &control)
        setFocus(Qt::OtherFocusReason);
    control.setEnabled(false);
}

// Makes the next opening begin on "JOUER LA NOTE".
void TF_jouer1::FormClose()
{
    stopListening();
    if (m_program.session.ExerciseType != 1 && Button1->isEnabled() && Button1->isVisible())
        setFocusTo(*Button1);
}

// An exercise that plays notes begins on "JOUER LA NOTE", so that the space
// bar plays at once whatever the last visit left focused. The method page
// keeps the control that held the focus when the screen last closed, if it
// still can take it; otherwise the first one in tab order that can.
void TF_jouer1::focusOnOpening(QWidget* lastFocused)
{
    const auto canTakeFocus = [this](const QWidget* control) {
        return control != this && control->isEnabled() && control->isVisibleTo(this)
            && (control->focusPolicy() & Qt::TabFocus);
    };
    const bool playsNotes = ExerciseInfoFor(m_program.session.ExerciseType).DrawsFirstNote;
    QWidget* control = playsNotes && canTakeFocus(Button1) ? Button1 : lastFocused;
    if (!control || !canTakeFocus(control)) {
        control = nextInFocusChain();
        while (control != this && !canTakeFocus(control))
            control = control->nextInFocusChain();
    }
    if (control != this)
        control->setFocus(Qt::ActiveWindowFocusReason);
}

void TF_jouer1::ImagesiteClick()
{
    openMakerSite();
    activateWindow();
}

void TF_jouer1::Button1Click()
{
    const PracticeSession& session = m_program.session;
    const TF_une& menu = m_program.F_une();

    stopListening();
    MediaPlayer2.FileName = noteSound(m_program.DataFolder, session.NoteName);
    MediaPlayer2.Open();
    MediaPlayer2.Play();
    if (menu.CheckBox1->isChecked())
        showText(*Label3, QString::fromStdString(session.NoteLetter));
    // The note is sounding: a picture that fails is reported, and the
    // note can still be answered.
    guarded([&] {
        if (menu.CheckBox3->isChecked())
            showPicture(*Image3, colourPicture(m_program.DataFolder, session.NoteLetter));
        else
            Image3->clear();
    });
    guarded([&] {
        if (menu.CheckBox4->isChecked())
            showPicture(*Image4, staffPicture(m_program.DataFolder, session.NoteLetter));
        else
            Image4->clear();
    });
    for (char letter : ExerciseInfoFor(session.ExerciseType).AnswerButtons)
        for (const auto& [buttonLetter, button] : AnswerButtonOfLetter)
            if (buttonLetter == letter)
                (this->*button)->setEnabled(true);
    setFocusTo(*Button1);
}

void TF_jouer1::MediaPlayer2Notify(MediaPlayer* sender)
{
    sender->Notify = true;
    listenWhenSilent();
}

bool TF_jouer1::answersOnTheViolin() const
{
    return m_program.F_une().CheckBox5->isChecked();
}

// A notice also comes for a sound cut by the next press, after that press:
// only the end of the last sound started lets listening begin.
void TF_jouer1::listenWhenSilent()
{
    const bool answerAwaited = std::any_of(AnswerButtons.begin(), AnswerButtons.end(),
                                           [this](Control button) { return (this->*button)->isEnabled(); });
    if (answersOnTheViolin() && answerAwaited && !MediaPlayer2.isPlaying() && isVisible())
        m_dieAway.start();
}

void TF_jouer1::startListening()
{
    if (!m_program.microphone) {
        tellProblem(QStringLiteral("Aucun micro n’est disponible\u00a0: l’écoute du violon est impossible."));
        return;
    }
    m_toldProblem = false;
    LabelEcoute->setVisible(true);
    LabelEcoute->setText(QStringLiteral("À l’écoute"));
    NiveauMicro->setValue(0);
    NiveauMicro->setVisible(true);
    m_listening = true;
    // The microphone's reports come from the event loop, as signals do: they
    // are handled inside the same guard.
    m_program.microphone->start([this](const ListeningReport& report) { guarded([&] { MicrophoneReport(report); }); },
                                [this](const std::string& message) { guarded([&] { MicrophoneFailed(message); }); });
}

void TF_jouer1::stopListening()
{
    m_dieAway.stop();
    if (std::exchange(m_listening, false) && m_program.microphone)
        m_program.microphone->stop();
    NiveauMicro->setVisible(false);
    // A problem stays told until listening starts again.
    if (!m_toldProblem)
        LabelEcoute->setVisible(false);
}

// A microphone giving only digital zeros is muted or dead: listening goes
// on, so that the indicator clears the moment it is unmuted.
void TF_jouer1::MicrophoneReport(const ListeningReport& report)
{
    NiveauMicro->setValue(meterValue(report.levelDb));
    if (report.silentDevice && !m_toldProblem) {
        tellProblem(QStringLiteral("Le micro ne donne aucun son\u00a0: vérifiez qu’il n’est pas coupé."));
    } else if (!report.silentDevice && m_toldProblem) {
        m_toldProblem = false;
        LabelEcoute->setText(QStringLiteral("À l’écoute"));
    }
    QString heard;
    for (const HeardPitch& pitch : report.heard) {
        const std::optional<char> letter = answerLetterOf(pitch.pitchClass);
        const auto shortcut =
            std::find_if(shortcuts().begin(), shortcuts().end(), [&](const Shortcut& s) { return letter == s.key; });
        if (shortcut == shortcuts().end() || !(this->*shortcut->button)->isEnabled()) {
            heard = QString::fromStdString(heardLine(pitch));
            LabelJustesse->setText(heard);
            continue;
        }
        m_playedLine = QString::fromStdString(intonationLine(pitch));
        LabelJustesse->setText(m_playedLine);
        stopListening();
        (this->*shortcut->click)();
        m_playedLine.clear();
        return;
    }
    // A player who cannot see the screen needs to know they were heard, and
    // what: told once a note (each steady note is reported once), the last
    // one when a report holds several.
    if (!heard.isEmpty())
        m_announcement->say(heard);
}

// Keys and buttons go on working; the next « JOUER LA NOTE » tries again.
void TF_jouer1::MicrophoneFailed(const std::string& message)
{
    stopListening();
    tellProblem(QString::fromStdString(message));
}

// Shown only, a problem would leave a player who cannot see the screen
// bowing for an answer that never comes; a problem already told is not
// said again at every press.
void TF_jouer1::tellProblem(const QString& text)
{
    const bool told = m_toldProblem && LabelEcoute->isVisible() && LabelEcoute->text() == text;
    m_toldProblem = true;
    LabelEcoute->setVisible(true);
    LabelEcoute->setText(text);
    if (!told)
        m_announcement->say(text);
}

// clang-format off
void TF_jouer1::AClick() { answer("a"); }
void TF_jouer1::DClick() { answer("d"); }
void TF_jouer1::GClick() { answer("g"); }
void TF_jouer1::EClick() { answer("e"); }
// clang-format on

void TF_jouer1::answer(const AnswerLetter& letter)
{
    PracticeSession& session = m_program.session;

    // The focus goes straight to "JOUER LA NOTE", where the answer ends:
    // had it stopped on the window itself on the way, a screen reader
    // would read the whole window out before the verdict. So the play
    // button, disabled while the answer is judged, gives the focus up
    // only when the verdict fails and leaves it disabled.
    if (Button1->isEnabled() && qobject_cast<QPushButton*>(focusWidget()))
        setFocusTo(*Button1);
    disable(*D);
    disable(*A);
    const ClockText clock = m_program.clock();
    const bool right = session.JudgeAnswer(letter);
    try {
        showPicture(*Image2, verdictPicture(m_program.DataFolder, right));
    } catch (...) {
        disable(*Button1);
        throw;
    }
    Image2->setAccessibleName(right ? QStringLiteral("Bonne réponse") : QStringLiteral("Mauvaise réponse"));
    // Waiting for the seconds to change would hold the window up to two
    // seconds: the draw is handed at once the texts the clock will give.
    session.DrawNextNote(letter, clock, clockRunningOn(clock));
    showCounters(*this, session);
    m_announcement->say(
        QStringLiteral("%1, %2 sur %3").arg(Image2->accessibleName()).arg(session.RightCount).arg(session.TryCount)
        + (m_playedLine.isEmpty() ? QString() : QStringLiteral(", ") + m_playedLine));
    for (Control button : AnswerButtons)
        disable(*(this->*button));
    if (m_playedLine.isEmpty())
        LabelJustesse->setText(QString());
    stopListening();
    Button1->setEnabled(true);
    setFocusTo(*Button1);
}

// clang-format off
void TF_jouer1::Button2Click() { playReferenceNote("c4"); }
void TF_jouer1::Button3Click() { playReferenceNote("d4"); }
void TF_jouer1::Button4Click() { playReferenceNote("e4"); }
void TF_jouer1::Button5Click() { playReferenceNote("f4"); }
void TF_jouer1::Button6Click() { playReferenceNote("g4"); }
void TF_jouer1::Button7Click() { playReferenceNote("a4"); }
void TF_jouer1::Button8Click() { playReferenceNote("b4"); }
// clang-format on

void TF_jouer1::playReferenceNote(std::string_view referenceName)
{
    stopListening();
    MediaPlayer2.FileName = referenceSound(m_program.DataFolder, referenceName);
    MediaPlayer2.Open();
    MediaPlayer2.Play();
    if (Button1->isEnabled())
        setFocusTo(*Button1);
}

std::span<const TF_jouer1::Shortcut> TF_jouer1::shortcuts()
{
    // The space bar presses the focused "JOUER LA NOTE" by itself: from
    // there, its row would play the note twice.
    // clang-format off
    static constexpr std::array<Shortcut, 5> Shortcuts{{
        {' ', &Ui_TF_jouer1::Button1, &TF_jouer1::Button1Click, KeyFrom::ScreenOnly},
        {'a', &Ui_TF_jouer1::A,       &TF_jouer1::AClick,       KeyFrom::ScreenOrPlayButton},
        {'d', &Ui_TF_jouer1::D,       &TF_jouer1::DClick,       KeyFrom::ScreenOrPlayButton},
        {'g', &Ui_TF_jouer1::G,       &TF_jouer1::GClick,       KeyFrom::ScreenOrPlayButton},
        {'e', &Ui_TF_jouer1::E,       &TF_jouer1::EClick,       KeyFrom::ScreenOrPlayButton},
    }};
    // clang-format on
    return Shortcuts;
}

// Whether the key ran its button's handler.
bool TF_jouer1::runShortcut(QChar key, bool fromPlayButton)
{
    for (const Shortcut& shortcut : shortcuts()) {
        if (key == QLatin1Char(shortcut.key)) {
            if (fromPlayButton && shortcut.from == KeyFrom::ScreenOnly)
                return false;
            if (!(this->*shortcut.button)->isEnabled())
                return false;
            (this->*shortcut.click)();
            return true;
        }
    }
    return false;
}

void TF_jouer1::Button1KeyPress(QChar key)
{
    runShortcut(key, true);
}

bool TF_jouer1::RichEdit1KeyPress(QChar key)
{
    return runShortcut(key, false);
}

void TF_jouer1::FormKeyPress(QChar key)
{
    runShortcut(key, false);
}
