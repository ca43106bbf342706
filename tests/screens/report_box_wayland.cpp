// The report box on a Wayland desktop, maximised as the button of Qt's own
// title bar does it: the box takes the size the compositor gives it, OK still
// closes it, and the program keeps its connection. The compositor ends the
// connection of a client whose maximised window keeps another size; Qt then
// exits with code 1.
#include "report_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

namespace {

// Maximises the box once it is on screen, has it painted once the compositor
// has made it maximised, and presses OK after its first paint at the new size.
// A box that keeps its fixed size is never painted at another size, and is
// disconnected at its next frame.
class Driver : public QObject {
public:
    QSize shownSize;
    QSize maximisedSize;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return false;
        if (watched == box->windowHandle() && event->type() == QEvent::Expose && shownSize.isEmpty()
            && box->windowHandle()->isExposed()) {
            shownSize = box->size();
            QTimer::singleShot(0, box, &QWidget::showMaximized);
        } else if (watched == box && event->type() == QEvent::WindowStateChange && box->isMaximized()) {
            m_maximised = true;
            box->update();
        } else if (watched == box && event->type() == QEvent::Paint && m_maximised && maximisedSize.isEmpty()
                   && box->size() != shownSize) {
            maximisedSize = box->size();
            QTimer::singleShot(0, box->button(QMessageBox::Ok), &QPushButton::click);
        }
        return false;
    }

private:
    bool m_maximised = false;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        std::fprintf(stderr, "FAIL: not on Wayland (%s)\n", qPrintable(QGuiApplication::platformName()));
        return 2;
    }
    // However slow the compositor, a step that has not come by then is not
    // coming: the box is modal, so only a timer inside it can say so.
    constexpr int Limit = 10000;
    Driver driver;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&driver] {
        std::fprintf(stderr, "FAIL: after %d s, %s\n", Limit / 1000,
                     driver.shownSize.isEmpty()       ? "the box was never shown"
                     : driver.maximisedSize.isEmpty() ? "the box was never painted maximised at another size"
                                                      : "the box did not close");
        std::_Exit(1);
    });
    watchdog.start(Limit);
    app.installEventFilter(&driver);
    reportFailure(QStringLiteral("Erreur de lecture du flux"));
    watchdog.stop();
    app.removeEventFilter(&driver);
    // A window shown after the box is only exposed once the compositor has
    // answered everything sent before, the maximised frame included.
    QWidget after;
    after.show();
    QTimer::singleShot(Limit, [] {
        std::fprintf(stderr, "FAIL: a window shown after the box was not exposed within %d s\n", Limit / 1000);
        std::_Exit(1);
    });
    while (!after.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (driver.maximisedSize.width() <= driver.shownSize.width()
        || driver.maximisedSize.height() <= driver.shownSize.height()) {
        std::fprintf(stderr, "FAIL: the maximised box kept its size\n");
        return 1;
    }
    std::printf("box %dx%d, maximised %dx%d; the program lives on\n", driver.shownSize.width(),
                driver.shownSize.height(), driver.maximisedSize.width(), driver.maximisedSize.height());
    // What the test is for is shown: it ends here. Qt 6.4's Wayland module,
    // torn down this soon after a window it maximised and painted, now and
    // then waits for ever on its event thread or aborts in libwayland (5 runs
    // in 60 under heavy load); the program's own exit on Wayland is the
    // screen reader's Wayland session's to check.
    std::fflush(stdout);
    std::_Exit(0);
}
