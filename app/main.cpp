#include "audio_output.h"
#include "clock.h"
#include "error_report.h"
#include "fonts.h"
#include "program.h"
#include "startup.h"
#include "version.h"

#include <QApplication>
#include <QIcon>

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
    QApplication::setWindowIcon(applicationIcon());
    useInstalledFonts();

    program.clock = systemClock();
    program.audio = &desktopAudio();

    const Windows windows = createWindows(program);
    showMainMenu(*windows.menu);
    return QApplication::exec();
}
