// The program as main() builds it (real sound output, data folder beside the
// executable; a scripted clock for the draws), driven once through every
// exercise of the menu as a user would: aids ticked, the note played, every
// reference note, answers by key and by mouse, "&Menu", then "&FIN". It
// prints its data folder and clock, and exits with 1 if anything was
// reported, or with 3 if the run takes minutes.
//
// The program itself has no command line to drive it by; this stands in for
// it wherever the test is how or where it is started: locales, folders and
// links. An optional argument is a pattern that the menu's clock must match.
#include "U_jouer1.h"
#include "U_une.h"
#include "audio_output.h"
#include "clock.h"
#include "program.h"
#include "report_box.h"
#include "startup.h"
#include "test_windows.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

constexpr auto LongestRun = std::chrono::minutes(3);

// clang-format off
constexpr std::array<QToolButton* Ui_TF_une::*, 10> MenuButtons{
    &Ui_TF_une::SpeedButton1, &Ui_TF_une::SpeedButton2, &Ui_TF_une::SpeedButton3, &Ui_TF_une::SpeedButton4,
    &Ui_TF_une::SpeedButton5, &Ui_TF_une::SB_jouer1, &Ui_TF_une::SpeedButton11, &Ui_TF_une::SpeedButton6,
    &Ui_TF_une::SpeedButton7, &Ui_TF_une::SpeedButton8,
};
// clang-format on

class RunThrough {
public:
    RunThrough(Program& program, const QString& clockPattern)
        : m_program(program)
        , m_menu(program.F_une())
        , m_screen(program.F_jouer1())
        , m_clockPattern(clockPattern)
    {
    }

    QStringList problems;

    void run()
    {
        std::printf("data folder: %s\n", qPrintable(m_program.DataFolder));
        checkClock();
        for (QCheckBox* aid : {m_menu.CheckBox1, m_menu.CheckBox2, m_menu.CheckBox3, m_menu.CheckBox4})
            aid->setChecked(true);
        for (QToolButton* Ui_TF_une::*button : MenuButtons)
            exercise(*(m_menu.*button));
        click(*m_menu.BitBtn1);
    }

private:
    void checkClock()
    {
        const QString shown = m_menu.Label1->text();
        std::printf("clock: %s\n", qPrintable(shown));
        if (!QRegularExpression("\\d\\d$").match(clockText()).hasMatch())
            problems << "the clock text does not end in two digits: " + clockText();
        if (!m_clockPattern.isEmpty() && !QRegularExpression(m_clockPattern).match(shown).hasMatch())
            problems << "the menu's clock " + shown + " does not match " + m_clockPattern;
    }

    void exercise(QToolButton& button)
    {
        click(button);
        if (!m_screen.isVisible()) {
            problems << button.objectName() + " did not open the exercise screen";
            return;
        }
        if (m_screen.Button1->isEnabled()) {
            click(*m_screen.Button1);
            for (QPushButton* reference : {m_screen.Button2, m_screen.Button3, m_screen.Button4, m_screen.Button5,
                                           m_screen.Button6, m_screen.Button7, m_screen.Button8})
                click(*reference);
            QTest::keyClick(m_screen.windowHandle(), ' ');
            answer(true);
            click(*m_screen.Button1);
            answer(false);
            QTest::qWait(100);
        }
        click(*m_screen.BitBtn1);
        std::printf("%s: %d tries, %d right\n", qPrintable(m_screen.windowTitle()), m_program.session.TryCount,
                    m_program.session.RightCount);
    }

    void answer(bool right)
    {
        const PracticeSession& session = m_program.session;
        const int tries = session.TryCount;
        QPushButton* chosen = nullptr;
        for (QPushButton* button : {m_screen.D, m_screen.A, m_screen.G, m_screen.E}) {
            const bool isNote = button->objectName().toLower().toStdString() == session.NoteLetter;
            if (button->isEnabled() && isNote == right)
                chosen = button;
        }
        if (!chosen) {
            problems << m_screen.windowTitle() + ": no answer button to press";
            return;
        }
        if (right)
            QTest::keyClick(m_screen.windowHandle(), chosen->objectName().toLower().at(0).toLatin1());
        else
            click(*chosen);
        if (session.TryCount != tries + 1)
            problems << m_screen.windowTitle() + ": the answer was not counted";
    }

    Program& m_program;
    TF_une& m_menu;
    TF_jouer1& m_screen;
    QString m_clockPattern;
};

}  // namespace

int main(int argc, char* argv[])
{
    std::thread([] {
        std::this_thread::sleep_for(LongestRun);
        std::fprintf(stderr, "run_through: still running after %lld s\n",
                     static_cast<long long>(std::chrono::seconds(LongestRun).count()));
        _exit(3);
    }).detach();

    QApplication application(argc, argv);
    prepareApplication();
    Program program;
    // The notes drawn are the same at every run: 09:00:00 on, a second every
    // third reading. The menu keeps the real clock, in the locale's format.
    program.clock = ScriptedClock{9 * 3600};
    program.audio = &desktopAudio();

    QStringList reports;
    setFailureReporter([&](const QString& shown) { reports << shown; });
    showMainMenu(program.F_une());

    RunThrough runThrough(program, argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
    QTimer::singleShot(0, [&] { runThrough.run(); });
    const int status = QApplication::exec();

    const QStringList problems = reports + runThrough.problems;
    for (const QString& problem : problems)
        std::fprintf(stderr, "run_through: %s\n", qPrintable(problem));
    return status == 0 && problems.isEmpty() ? 0 : 1;
}
