#include "U_une.h"

#include "U_jouer1.h"
#include "accessibility.h"
#include "button_style.h"
#include "data_files.h"
#include "fonts.h"
#include "plain_accelerator.h"
#include "program.h"
#include "report_box.h"
#include "resources.h"
#include "version.h"
#include "web_link.h"
#include "window_palette.h"

#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QShowEvent>

#include <array>

namespace {

struct MenuButton {
    QToolButton* Ui::TF_une::*button;
    void (TF_une::*click)();
};

}  // namespace

TF_une::TF_une(Program& program, QWidget* parent)
    : QWidget(parent)
    , m_program(program)
{
    useAccessibleRoles();
    setupUi(this);
    useInstalledFamilies(*this);
    useDesignedPalette(*this);
    useButtonStyle(*this);
    Image1->setPixmap(windowPicture(TitleResource));
    Label2->setText(VersionLabel);
    BitBtn1->setIcon(windowGlyph(FinGlyphResource));
    Imagesite->setPixmap(windowPicture(LogoResource));

    // The exercise buttons and their click handlers. The disabled buttons
    // stand for exercises that were never written; each is wired to the
    // handler of an existing one, so enabling it is all it takes to offer it.
    // clang-format off
    static constexpr std::array MenuButtons{
        MenuButton{&Ui::TF_une::SpeedButton1,  &TF_une::SpeedButton1Click},
        MenuButton{&Ui::TF_une::SpeedButton2,  &TF_une::SpeedButton2Click},
        MenuButton{&Ui::TF_une::SpeedButton3,  &TF_une::SpeedButton3Click},
        MenuButton{&Ui::TF_une::SpeedButton4,  &TF_une::SpeedButton4Click},
        MenuButton{&Ui::TF_une::SpeedButton5,  &TF_une::SpeedButton5Click},
        MenuButton{&Ui::TF_une::SB_jouer1,     &TF_une::SB_jouer1Click},
        MenuButton{&Ui::TF_une::SpeedButton11, &TF_une::SpeedButton11Click},
        MenuButton{&Ui::TF_une::SpeedButton6,  &TF_une::SpeedButton6Click},
        MenuButton{&Ui::TF_une::SpeedButton7,  &TF_une::SpeedButton7Click},
        MenuButton{&Ui::TF_une::SpeedButton8,  &TF_une::SpeedButton8Click},
        MenuButton{&Ui::TF_une::SpeedButton9,  &TF_une::SpeedButton9Click},
        MenuButton{&Ui::TF_une::SpeedButton10, &TF_une::SpeedButton10Click},
        MenuButton{&Ui::TF_une::SpeedButton12, &TF_une::SpeedButton2Click},
        MenuButton{&Ui::TF_une::SpeedButton13, &TF_une::SpeedButton3Click},
        MenuButton{&Ui::TF_une::SpeedButton14, &TF_une::SpeedButton4Click},
        MenuButton{&Ui::TF_une::SpeedButton15, &TF_une::SpeedButton5Click},
        MenuButton{&Ui::TF_une::SpeedButton16, &TF_une::SB_jouer1Click},
        MenuButton{&Ui::TF_une::SpeedButton17, &TF_une::SpeedButton11Click},
        MenuButton{&Ui::TF_une::SpeedButton18, &TF_une::SpeedButton6Click},
        MenuButton{&Ui::TF_une::SpeedButton19, &TF_une::SpeedButton7Click},
        MenuButton{&Ui::TF_une::SpeedButton20, &TF_une::SpeedButton8Click},
        MenuButton{&Ui::TF_une::SpeedButton21, &TF_une::SpeedButton9Click},
        MenuButton{&Ui::TF_une::SpeedButton22, &TF_une::SpeedButton10Click},
    };
    // clang-format on
    for (const MenuButton& button : MenuButtons)
        connectGuarded(this->*button.button, &QToolButton::clicked, this, button.click);
    // The menu opens on "&FIN", though the exercises come first in creation.
    BitBtn1->setFocus(Qt::OtherFocusReason);
    // Closing the main window is what ends the program.
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
    connectGuarded(Imagesite, &ClickableLabel::clicked, this, &TF_une::ImagesiteClick);
    connectGuarded(&Timer1, &QTimer::timeout, this, &TF_une::Timer1Timer);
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
    // "&FIN"'s accelerator needs no Alt while a button or a check box holds
    // the focus.
    auto* focused = qobject_cast<QAbstractButton*>(focusWidget());
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Left and Right already move along the tab order; Up and Down follow it
    // too, so that the arrows walk down a column of exercises.
    const bool upOrDown = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
    if (focused && isPlainAccelerator(*event, *BitBtn1))
        BitBtn1->click();
    else if (plain && enter && focused)
        focused->click();
    else if (plain && upOrDown)
        focusNextPrevChild(event->key() == Qt::Key_Down);
    else
        QWidget::keyPressEvent(event);
}

bool TF_une::eventFilter(QObject* watched, QEvent* event)
{
    // When the exercise screen closes, the menu is the active window again,
    // with the focus on the control that had it. Without this, whether it is
    // depends on the window manager.
    if (qobject_cast<TF_jouer1*>(watched) && event->type() == QEvent::Hide && !event->spontaneous())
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

// clang-format off
void TF_une::SpeedButton1Click()  { chooseExercise( 1, "Principe de la méthode"); }
void TF_une::SpeedButton2Click()  { chooseExercise( 2, "Deux notes avec octave"); }
void TF_une::SpeedButton3Click()  { chooseExercise( 3, "Deux notes avec 2 octaves"); }
void TF_une::SpeedButton4Click()  { chooseExercise( 4, "Deux notes avec 3 octaves"); }
void TF_une::SpeedButton5Click()  { chooseExercise( 5, "Deux notes avec 4 octaves"); }
void TF_une::SB_jouer1Click()     { chooseExercise( 6, "Trois notes avec octave"); }
void TF_une::SpeedButton11Click() { chooseExercise( 7, "Trois notes avec 2 octaves"); }
void TF_une::SpeedButton6Click()  { chooseExercise( 8, "Trois notes avec 3 octaves"); }
void TF_une::SpeedButton7Click()  { chooseExercise( 9, "Trois notes avec 4 octaves"); }
void TF_une::SpeedButton8Click()  { chooseExercise(10, "Quatre notes avec octave"); }
void TF_une::SpeedButton9Click()  { chooseExercise(10, "Internet et le violon"); }
void TF_une::SpeedButton10Click() { chooseExercise(11, "Tablatures vides"); }
// clang-format on

// Sets the exercise, gives the exercise screen its caption and shows it
// modally; the menu does nothing more once it has closed.
void TF_une::chooseExercise(std::int32_t exerciseType, const char* caption)
{
    m_program.session.ExerciseType = exerciseType;
    m_program.F_jouer1().setWindowTitle(QString::fromUtf8(caption));
    m_program.F_jouer1().ShowModal();
}

void TF_une::showClock()
{
    Label1->setText(m_program.menuClock());
    Label1->adjustSize();
}
