#include "startup.h"

#include "U_une.h"
#include "error_report.h"
#include "fonts.h"
#include "placement.h"
#include "translations.h"
#include "version.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <utility>

namespace {

// Sees the window's first paint event go by, then lets the event loop send
// the picture to the screen before the work runs.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget& window, std::function<void()> then)
        : QObject(&window)
        , m_then(std::move(then))
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            target->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                std::exchange(m_then, {})();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

}  // namespace

void prepareApplication()
{
    // The name only: a display name would be appended to every window caption.
    QApplication::setApplicationName(ApplicationTitle);
    QApplication::setApplicationVersion(ApplicationVersion);
    useInstalledFonts();
    useFrenchQtTexts();
}

void showMainMenu(TF_une& menu)
{
    placeOnScreen(menu);
    menu.show();
}

void afterFirstPaint(QWidget& window, std::function<void()> then)
{
    new FirstPaintWatch(window, std::move(then));
}
