#include "audio_output.h"
#include "clock.h"
#include "error_report.h"
#include "fonts.h"
#include "program.h"
#include "startup.h"
#include "version.h"

#include <QApplication>
#include <QIcon>
#include <QList>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/ecoutel-%1.png").arg(size));
    return icon;
}

// Without a display, Qt ends the program with an abort, a core dump and
// English advice to reinstall it. While the application is being made, its
// messages are held back; a fatal one becomes our own line and exit code.
QList<std::pair<QtMsgType, QString>>& heldMessages()
{
    static QList<std::pair<QtMsgType, QString>> messages;
    return messages;
}

void holdStartMessage(QtMsgType type, const QMessageLogContext& /*context*/, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fputs("ECOUTEL : aucun affichage graphique n'est disponible.\n", stderr);
        std::_Exit(EXIT_FAILURE);
    }
    heldMessages().append({type, message});
}

void releaseStartMessages(QtMessageHandler handler)
{
    qInstallMessageHandler(handler);
    for (const auto& [type, message] : std::exchange(heldMessages(), {}))
        handler(type, QMessageLogContext(), message);
}

} // namespace

int main(int argc, char* argv[])
{
    Program program;

    const QtMessageHandler standardHandler = qInstallMessageHandler(holdStartMessage);
    QApplication application(argc, argv);
    releaseStartMessages(standardHandler);
    // The name only: a display name would be appended to every window caption.
    QApplication::setApplicationName(ApplicationTitle);
    QApplication::setApplicationVersion(ApplicationVersion);
    useInstalledFonts();

    program.clock = systemClock();
    program.audio = &desktopAudio();

    Windows windows;
    windows.menu = createMainMenu(program);
    showMainMenu(*windows.menu);
    // Neither is needed to show the menu: they follow once it is painted,
    // long before a click can ask for the exercise screen.
    afterFirstPaint(*windows.menu, [&] {
        QApplication::setWindowIcon(applicationIcon());
        windows.exercise = createExerciseScreen(program);
    });
    return QApplication::exec();
}
