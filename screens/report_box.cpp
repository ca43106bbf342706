#include "report_box.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>

#include <new>
#include <stdexcept>
#include <utility>

namespace {

FailureReporter& customReporter()
{
    static FailureReporter reporter;
    return reporter;
}

// The report box keeps its fixed size on X11, where the window manager then
// offers no maximise. On Wayland, Qt's own title bar offers maximise whatever
// the box asks, and the compositor ends the connection when a maximised
// window keeps a size other than the one it was given: there, the box only
// keeps its natural size as its minimum.
class ReportBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    bool event(QEvent* event) override
    {
        const bool handled = QMessageBox::event(event);
        // QMessageBox fixes its size again when shown and at each new layout.
        const bool sized = event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest;
        if (sized && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))
            && maximumSize() != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX))
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        return handled;
    }
};

}  // namespace

void reportFailure(const QString& message)
{
    const QString shown = reportText(message);
    if (customReporter()) {
        customReporter()(shown);
        return;
    }
    ReportBox box(QMessageBox::Critical, QString::fromLatin1(ApplicationTitle), shown, QMessageBox::Ok,
                  QApplication::activeWindow());
    box.exec();
}

void setFailureReporter(FailureReporter reporter)
{
    customReporter() = std::move(reporter);
}

void reportCurrentException() noexcept
{
    // A failure while showing the report has nowhere left to go: dropping it
    // keeps the event loop running, which is what the guard is for.
    try {
        try {
            throw;
        } catch (const Failure& failure) {
            reportFailure(failure.message());
        } catch (const std::bad_alloc&) {
            reportFailure(QStringLiteral("Mémoire insuffisante"));
        } catch (const std::length_error&) {
            // What the standard containers throw for a size past any memory.
            reportFailure(QStringLiteral("Mémoire insuffisante"));
        } catch (...) {
            // Anything else speaks the library's language, not the user's.
            reportFailure(QStringLiteral("Erreur inconnue"));
        }
    } catch (...) {
    }
}
