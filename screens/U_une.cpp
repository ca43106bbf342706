#include "U_une.h"

#include "U_jouer1.h"
#include "clock.h"
#include "data_files.h"
#include "error_report.h"
#include "program.h"
#include "resources.h"
#include "version.h"
#include "web_link.h"

#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QShowEvent>

#include <array>

namespace {

// What each exercise button opens. The disabled buttons stand for exercises
// that were never written; each still runs the action of an existing one, so
// enabling a button is all it takes to offer its exercise.
struct MenuAction {
    QToolButton* Ui::TF_une::*button;
    std::int32_t exerciseType;
    const char* caption;  // the exercise screen's, UTF-8
};

constexpr std::array MenuActions{
    MenuAction{&Ui::TF_une::SpeedButton1,   1, "Principe de la méthode"},
    MenuAction{&Ui::TF_une::SpeedButton2,   2, "Deux notes avec octave"},
    MenuAction{&Ui::TF_une::SpeedButton3,   3, "Deux notes avec 2 octaves"},
    MenuAction{&Ui::TF_une::SpeedButton4,   4, "Deux notes avec 3 octaves"},
    MenuAction{&Ui::TF_une::SpeedButton5,   5, "Deux notes avec 4 octaves"},
    MenuAction{&Ui::TF_une::SB_jouer1,      6, "Trois notes avec octave"},
    MenuAction{&Ui::TF_une::SpeedButton11,  7, "Trois notes avec 2 octaves"},
    MenuAction{&Ui::TF_une::SpeedButton6,   8, "Trois notes avec 3 octaves"},
    MenuAction{&Ui::TF_une::SpeedButton7,   9, "Trois notes avec 4 octaves"},
    MenuAction{&Ui::TF_une::SpeedButton8,  10, "Quatre notes avec octave"},
    MenuAction{&Ui::TF_une::SpeedButton9,  10, "Internet et le violon"},
    MenuAction{&Ui::TF_une::SpeedButton10, 11, "Tablatures vides"},
    MenuAction{&Ui::TF_une::SpeedButton12,  2, "Deux notes avec octave"},
    MenuAction{&Ui::TF_une::SpeedButton13,  3, "Deux notes avec 2 octaves"},
    MenuAction{&Ui::TF_une::SpeedButton14,  4, "Deux notes avec 3 octaves"},
    MenuAction{&Ui::TF_une::SpeedButton15,  5, "Deux notes avec 4 octaves"},
    MenuAction{&Ui::TF_une::SpeedButton16,  6, "Trois notes avec octave"},
    MenuAction{&Ui::TF_une::SpeedButton17,  7, "Trois notes avec 2 octaves"},
    MenuAction{&Ui::TF_une::SpeedButton18,  8, "Trois notes avec 3 octaves"},
    MenuAction{&Ui::TF_une::SpeedButton19,  9, "Trois notes avec 4 octaves"},
    MenuAction{&Ui::TF_une::SpeedButton20, 10, "Quatre notes avec octave"},
    MenuAction{&Ui::TF_une::SpeedButton21, 10, "Internet et le violon"},
    MenuAction{&Ui::TF_une::SpeedButton22, 11, "Tablatures vides"},
};

} // namespace

TF_une::TF_une(Program& program, QWidget* parent)
    : QWidget(parent)
    , m_program(program)
{
    setupUi(this);
    Image1->setPixmap(windowPicture(TitleResource));
    Label2->setText(VersionLabel);
    BitBtn1->setIcon(QIcon(FinGlyphResource));
    Imagesite->setPixmap(windowPicture(LogoResource));

    for (const MenuAction& action : MenuActions)
        connect(this->*action.button, &QToolButton::clicked, this, [this, &action] {
            guarded([&] { chooseExercise(action.exerciseType, action.caption); });
        });
    // Closing the main window is what ends the program.
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
    connect(Imagesite, &ClickableLabel::clicked, this, [this] { guarded([&] { ImagesiteClick(); }); });
    connect(&Timer1, &QTimer::timeout, this, [this] { guarded([&] { Timer1Timer(); }); });
    Timer1.start(1000);

    guarded([&] { FormCreate(); });
}

void TF_une::showEvent(QShowEvent* event)
{
    // A spontaneous show is the window coming back from the taskbar, not an opening.
    if (!event->spontaneous())
        guarded([&] { FormShow(); });
    QWidget::showEvent(event);
}

void TF_une::keyPressEvent(QKeyEvent* event)
{
    // As in a dialog, "&FIN"'s accelerator needs no Alt while a button or a
    // check box holds the focus.
    const bool plainF = event->key() == Qt::Key_F
        && (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::ShiftModifier);
    if (plainF && qobject_cast<QAbstractButton*>(focusWidget()) != nullptr)
        BitBtn1->click();
    else
        QWidget::keyPressEvent(event);
}

bool TF_une::eventFilter(QObject* watched, QEvent* event)
{
    // When the exercise screen closes, the menu is the active window again,
    // with the focus on the control that had it. Without this, whether it is
    // depends on the window manager.
    if (watched == m_program.F_jouer1 && event->type() == QEvent::Hide && !event->spontaneous())
        activateWindow();
    return QWidget::eventFilter(watched, event);
}

void TF_une::FormCreate()
{
    m_program.DataFolder = executableFolder();
}

void TF_une::FormShow()
{
    showClock();
}

void TF_une::Timer1Timer()
{
    showClock();
}

void TF_une::ImagesiteClick()
{
    openMakerSite();
}

void TF_une::chooseExercise(std::int32_t exerciseType, const char* caption)
{
    m_program.session.ExerciseType = exerciseType;
    m_program.F_jouer1->setWindowTitle(QString::fromUtf8(caption));
    m_program.F_jouer1->installEventFilter(this);
    m_program.F_jouer1->ShowModal();
}

void TF_une::showClock()
{
    Label1->setText(clockText());
    Label1->adjustSize();
}
