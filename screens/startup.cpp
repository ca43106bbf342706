#include "startup.h"

#include "placement.h"
#include "program.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <utility>

namespace {

// Sees the window's first paint event go by, then lets the event loop send
// the picture to the screen before the work runs. A press of a key or a
// button that comes first (the window cannot be seen yet, but the queue may
// hold one) has the work done before it is handled.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget& window, std::function<void()> then)
        : QObject(&window)
        , m_window(window)
        , m_then(std::move(then))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* target, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Paint:
            if (target == &m_window)
                QTimer::singleShot(0, this, [this] { runOnce(); });
            break;
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
            runOnce();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void runOnce()
    {
        if (!m_then)
            return;
        QCoreApplication::instance()->removeEventFilter(this);
        std::exchange(m_then, {})();
        deleteLater();
    }

    QWidget& m_window;
    std::function<void()> m_then;
};

}  // namespace

std::unique_ptr<TF_une> createMainMenu(Program& program)
{
    auto menu = std::make_unique<TF_une>(program);
    program.F_une = menu.get();
    return menu;
}

std::unique_ptr<TF_jouer1> createExerciseScreen(Program& program)
{
    auto screen = std::make_unique<TF_jouer1>(program);
    program.F_jouer1 = screen.get();
    return screen;
}

Windows createWindows(Program& program)
{
    return {createMainMenu(program), createExerciseScreen(program)};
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
