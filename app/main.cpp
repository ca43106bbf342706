#include "U_une.h"
#include "audio_input.h"
#include "audio_output.h"
#include "clock.h"
#include "placement.h"
#include "program.h"
#include "resources.h"
#include "startup.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QList>
#include <QScreen>

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace {

QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/ecoutel-%1.png").arg(size));
    return icon;
}

// Whether a display is there to be reached: an X server's local socket or a
// Wayland compositor's. A display on another machine counts as there.
bool displayIsThere()
{
    const QByteArray x = qgetenv("DISPLAY");
    if (!x.isEmpty()) {
        const qsizetype colon = x.lastIndexOf(':');
        if (colon > 0 && !x.startsWith("unix:"))
            return true;
        const QByteArray number = x.mid(colon + 1).split('.').front();
        if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X") + QString::fromLatin1(number)))
            return true;
    }
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (!wayland.isEmpty()) {
        const QString socket = QDir::isAbsolutePath(wayland)
                                 ? wayland
                                 : qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') + wayland;
        if (QFileInfo::exists(socket))
            return true;
    }
    return false;
}

// Without a display, Qt ends the program with an abort, a core dump and
// English advice to reinstall it. While the application is being made, its
// messages are held back; a fatal one becomes our own line and exit code.
// Qt may log from a thread of its own: the list is guarded.
struct HeldMessages {
    std::mutex lock;
    QList<std::pair<QtMsgType, QString>> messages;
};

HeldMessages& heldMessages()
{
    static HeldMessages held;
    return held;
}

// When a display is there but Qt cannot use it (its plugin for that kind of
// display is missing, or QT_QPA_PLATFORM names one that fails), the user is
// told which, and Qt's own messages follow for the details.
void reportStartFailure(const QString& fatal)
{
    if (!displayIsThere()) {
        std::fputs("ECOUTEL : aucun affichage graphique n’est disponible.\n", stderr);
        return;
    }
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                                                                         ? QStringLiteral("xcb")
                                                                         : QStringLiteral("wayland"));
    const QString line =
        QStringLiteral("ECOUTEL : un affichage graphique est disponible, mais Qt ne peut pas l’utiliser ; "
                       "son module « %1 » est absent ou ne démarre pas%2.\n")
            .arg(platform,
                 platform.startsWith(QLatin1String("wayland")) ? QStringLiteral(" (paquet qt6-wayland)") : QString());
    std::fputs(line.toLocal8Bit().constData(), stderr);
    const std::lock_guard guard(heldMessages().lock);
    for (const auto& [type, message] : heldMessages().messages)
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fprintf(stderr, "%s\n", fatal.toLocal8Bit().constData());
}

void holdStartMessage(QtMsgType type, const QMessageLogContext& /*context*/, const QString& message)
{
    if (type == QtFatalMsg) {
        reportStartFailure(message);
        std::_Exit(EXIT_FAILURE);
    }
    const std::lock_guard guard(heldMessages().lock);
    heldMessages().messages.append({type, message});
}

void releaseStartMessages(QtMessageHandler handler)
{
    qInstallMessageHandler(handler);
    QList<std::pair<QtMsgType, QString>> released;
    {
        const std::lock_guard guard(heldMessages().lock);
        released = std::exchange(heldMessages().messages, {});
    }
    for (const auto& [type, message] : released)
        handler(type, QMessageLogContext(), message);
}

}  // namespace

int main(int argc, char* argv[])
{
    // Reading the desktop's font configuration is the longest step before
    // the menu can be painted. It is done on a second core while Qt reaches
    // the display and the menu is built, and is over before Qt first asks
    // for a font (when the menu is shown), so that Qt does not read it again.
    std::thread fontConfiguration(FcInit);
    decodeAhead({TitleResource, LogoResource});

    const QtMessageHandler standardHandler = qInstallMessageHandler(holdStartMessage);
    std::optional<QApplication> application;
    application.emplace(argc, argv);
    // At a desktop's scale (QT_SCALE_FACTOR, QT_FONT_DPI) that would make the
    // larger window overflow the screen, "&Menu" and the close box would be
    // out of reach: the program is started again at the scale that fits.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double shrink = screen ? fittingScale(screen->availableGeometry(), LargestWindowSize) : 1.0;
    if (shrink < 1.0) {
        const QByteArray asked = qgetenv("QT_SCALE_FACTOR");
        const double scale = asked.isEmpty() ? 1.0 : asked.toDouble();
        application.reset();
        qputenv("QT_SCALE_FACTOR", QByteArray::number(scale * shrink, 'f', 3));
        application.emplace(argc, argv);
    }
    releaseStartMessages(standardHandler);
    prepareApplication();

    Program program;
    program.clock = systemClock();
    program.audio = &desktopAudio();
    program.microphone = &desktopMicrophone();
    TF_une& menu = program.F_une();
    fontConfiguration.join();
    showMainMenu(menu);
    // Neither is needed to show the menu: they follow once it is painted,
    // before a person can ask for an exercise.
    afterFirstPaint(menu, [&] {
        QApplication::setWindowIcon(applicationIcon());
        program.F_jouer1();
    });
    return QApplication::exec();
}
