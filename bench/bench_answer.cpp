// Real answers at a person's pace, in the real exercise screen with the real
// clock: "JOUER LA NOTE", a wait of one to three seconds, then an answer
// button, 300 times across "Deux notes avec octave" to "Quatre notes avec
// octave" (a count given as argument replaces the 300). Measures the click to
// its return: the answer's handler, while which the window can neither paint
// nor take a key, and the repaint that QTest's click lets run before it
// returns; and the click to the paint of the verdict picture, which is what
// the user waits for. The reference is the click on "JOUER LA NOTE" to
// the end of its handler, in the same rounds. Run it under tests/support/with-xvfb and
// tests/support/with-pulse.
#include "U_jouer1.h"
#include "U_une.h"
#include "audio_output.h"
#include "clock.h"
#include "program.h"
#include "startup.h"
#include "table.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double OneFrameMs = 16;

// The moment of the first paint of the verdict picture since `armed`.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget& watched) { watched.installEventFilter(this); }

    void arm() { m_painted.reset(); }
    std::optional<Clock::time_point> painted() const { return m_painted; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_painted)
            m_painted = Clock::now();
        return false;
    }

private:
    std::optional<Clock::time_point> m_painted;
};

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * (values.size() - 1))];
}

void click(QWidget& control)
{
    QTest::mouseClick(control.window()->windowHandle(), Qt::LeftButton, {},
                      control.mapTo(control.window(), control.rect().center()));
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    prepareApplication();
    const int Answers = argc > 1 ? std::max(9, std::atoi(argv[1])) : 300;
    Program program;
    program.clock = systemClock();
    program.audio = &desktopAudio();
    TF_une& menu = program.F_une();
    TF_jouer1& screen = program.F_jouer1();
    program.DataFolder = QStringLiteral(DATA_FOLDER);
    showMainMenu(menu);
    if (!QTest::qWaitForWindowExposed(&menu))
        return 1;
    PaintWatch watch(*screen.Image2);

    // clang-format off
    const std::array<QToolButton* Ui_TF_une::*, 9> exercises{
        &Ui_TF_une::SpeedButton2, &Ui_TF_une::SpeedButton3, &Ui_TF_une::SpeedButton4,
        &Ui_TF_une::SpeedButton5, &Ui_TF_une::SB_jouer1,    &Ui_TF_une::SpeedButton11,
        &Ui_TF_une::SpeedButton6, &Ui_TF_une::SpeedButton7, &Ui_TF_une::SpeedButton8,
    };
    // clang-format on
    std::mt19937 chance{std::random_device{}()};
    std::uniform_int_distribution<int> thinking(1000, 3000);
    std::vector<double> toVerdict;
    std::vector<double> toEnd;
    std::vector<double> playToEnd;
    const int perExercise = (Answers + int(exercises.size()) - 1) / int(exercises.size());
    for (int answer = 0; answer < Answers; ++answer) {
        if (answer % perExercise == 0) {
            if (screen.isVisible())
                click(*screen.BitBtn1);
            click(*(menu.*exercises[answer / perExercise]));
            if (!QTest::qWaitForWindowExposed(&screen))
                return 1;
        }
        const Clock::time_point played = Clock::now();
        click(*screen.Button1);
        playToEnd.push_back(msBetween(played, Clock::now()));
        QTest::qWait(thinking(chance));
        std::vector<QPushButton*> enabled;
        for (QPushButton* button : {screen.D, screen.A, screen.G, screen.E})
            if (button->isEnabled())
                enabled.push_back(button);
        if (enabled.empty()) {
            std::fprintf(stderr, "no answer button is enabled\n");
            return 1;
        }
        QPushButton* chosen = enabled[std::uniform_int_distribution<std::size_t>(0, enabled.size() - 1)(chance)];
        watch.arm();
        const Clock::time_point pressed = Clock::now();
        click(*chosen);
        const Clock::time_point ended = Clock::now();
        if (!QTest::qWaitFor([&watch] { return watch.painted().has_value(); }, 1000)) {
            std::fprintf(stderr, "the verdict was not painted\n");
            return 1;
        }
        toVerdict.push_back(msBetween(pressed, *watch.painted()));
        toEnd.push_back(msBetween(pressed, ended));
    }
    click(*screen.BitBtn1);

    const Figures held = figuresOf(toEnd);
    const double heldP95 = percentile(toEnd, 0.95);
    const double verdictP95 = percentile(toVerdict, 0.95);
    const auto late = std::count_if(toEnd.begin(), toEnd.end(), [](double ms) { return ms > OneFrameMs; });
    printRow("Answer click -> handler returned, real clock (ms; ref: JOUER LA NOTE click -> returned)", held,
             figuresOf(playToEnd).median, "median <= 16 ms", held.median <= OneFrameMs);
    printRow("Answer click -> handler returned, p95 (ms)", {heldP95, heldP95, heldP95}, percentile(playToEnd, 0.95),
             "<= 16 ms", heldP95 <= OneFrameMs);
    printRow("Answer click -> verdict painted, p95 (ms)", {verdictP95, verdictP95, verdictP95}, std::nullopt,
             "<= 16 ms", verdictP95 <= OneFrameMs);
    printCountRow("Answers holding the window over 16 ms (of " + std::to_string(Answers) + ")", static_cast<int>(late),
                  "<= 5 %", late * 20 <= Answers);
    return 0;
}
