#include "audio_output.h"
#include "clock.h"
#include "error_report.h"
#include "fonts.h"
#include "program.h"
#include "startup.h"
#include "version.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

namespace {

QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/ecoutel-%1.png").arg(size));
    return icon;
}

} // namespace

int main(int argc, char* argv[])
{
    Program program;

    QApplication application(argc, argv);
    // The name only: a display name would be appended to every window caption.
    QApplication::setApplicationName(ApplicationTitle);
    QApplication::setApplicationVersion(ApplicationVersion);
    useInstalledFonts();

    program.clock = systemClock();
    program.audio = &desktopAudio();

    Windows windows;
    windows.menu = createMainMenu(program);
    showMainMenu(*windows.menu);
    // Neither is needed to show the menu: they follow once it is on screen,
    // long before a click can ask for the exercise screen.
    QTimer::singleShot(0, [&] {
        QApplication::setWindowIcon(applicationIcon());
        windows.exercise = createExerciseScreen(program);
    });
    return QApplication::exec();
}
