// Loaded into the built program with LD_PRELOAD, this drives it as it really
// starts (its own main(), clock, sound output and data folder) and as a user
// would: to the menu, into an exercise, a play and an answer, back to the
// menu, then "&FIN". The program has no command line to drive it by; the
// driver comes in through the application's start-up routines.
//
// ECOUTEL_DRIVE chooses the run:
//   menu          "&FIN" once the menu has painted;
//   before-paint  the exercise button clicked before the menu's first paint
//                 (the click already waits in the queue when it shows);
//   after-paint   the same click once the menu has painted;
//   press-before-paint  the exercise button pressed as a screen reader
//                 presses it, through its accessible press action, which
//                 clicks the button directly, past any window event; it
//                 comes before the menu's first paint and before the
//                 exercise screen is made.
// Each step that goes as it should prints a line; a step that goes wrong
// prints "start-up driver: FAIL ..." on standard error and ends the program
// with exit code 2. An error box counts as a failure.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

namespace {

void fail(const QString& why)
{
    std::fprintf(stderr, "start-up driver: FAIL %s\n", qPrintable(why));
    std::fflush(stdout);
    std::_Exit(2);
}

void say(const char* step)
{
    std::printf("start-up driver: %s\n", step);
    std::fflush(stdout);
}

QWidget* topLevel(const char* className)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->inherits(className))
            return window;
    return nullptr;
}

template <typename Control>
Control& child(QWidget& window, const char* name)
{
    auto* control = window.findChild<Control*>(name);
    if (!control)
        fail(QString("%1 has no %2").arg(window.objectName(), name));
    return *control;
}

// Through the window system, as a user's click comes.
void click(QWidget& control)
{
    QTest::mouseClick(control.window()->windowHandle(), Qt::LeftButton, {},
                      control.mapTo(control.window(), control.rect().center()));
}

// Into the event queue: handled once the program's event loop runs.
void postClick(QWidget& control)
{
    QWindow* window = control.window()->windowHandle();
    const QPointF at = control.mapTo(control.window(), control.rect().center());
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(
            window, new QMouseEvent(type, at, window->mapToGlobal(at), Qt::LeftButton,
                                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
}

class Driver : public QObject {
public:
    // Owned by the application object, as the program's own objects are: it
    // goes with it, before the leak check at the exit.
    Driver(QByteArray mode, QObject* application)
        : QObject(application)
        , m_mode(std::move(mode))
    {
        if (m_mode != "menu" && m_mode != "before-paint" && m_mode != "after-paint" && m_mode != "press-before-paint")
            fail("unknown ECOUTEL_DRIVE " + QString(m_mode));
    }

    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (auto* box = qobject_cast<QMessageBox*>(target); box && event->type() == QEvent::Show)
            fail("error box: " + box->text());
        if (!m_menu && event->type() == QEvent::Show && target->inherits("TF_une"))
            menuShown(*static_cast<QWidget*>(target));
        if (target == m_menu && event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            if (!m_mode.endsWith("before-paint"))
                QTimer::singleShot(0, this, [this] { menuPainted(); });
        }
        if (m_mode == "before-paint" && event->type() == QEvent::MouseButtonPress && !m_pressSeen) {
            m_pressSeen = true;
            if (m_painted)
                fail("the menu painted before the waiting click came: nothing was clicked before the paint");
            say("clicked before the menu's first paint");
        }
        if (event->type() == QEvent::Show && target->inherits("TF_jouer1"))
            QTimer::singleShot(0, this, [this] { exercise(); });
        return false;
    }

private:
    void menuShown(QWidget& menu)
    {
        m_menu = &menu;
        say("menu shown");
        if (m_mode == "before-paint")
            postClick(child<QAbstractButton>(menu, "SpeedButton2"));
        if (m_mode == "press-before-paint")
            QMetaObject::invokeMethod(
                this, [this] { accessiblePress(); }, Qt::QueuedConnection);
    }

    // Queued when the menu shows, as a screen reader's request arrives: from
    // the event loop, once the program runs it.
    void accessiblePress()
    {
        if (m_painted)
            fail("the menu painted before the press came: nothing was pressed before the paint");
        if (topLevel("TF_jouer1"))
            fail("the exercise screen was made before the press: the press met no screen still to make");
        QAccessibleInterface* button =
            QAccessible::queryAccessibleInterface(&child<QAbstractButton>(*m_menu, "SpeedButton2"));
        if (!button || !button->actionInterface())
            fail("the exercise button has no accessible press action");
        say("pressed through the accessibility interface before the menu's first paint");
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }

    void menuPainted()
    {
        say("menu painted");
        if (m_mode == "menu")
            finish();
        else
            click(child<QAbstractButton>(*m_menu, "SpeedButton2"));
    }

    // The note played, one answer, and back to the menu by "&Menu".
    void exercise()
    {
        QWidget* screen = topLevel("TF_jouer1");
        if (!screen || !screen->isVisible() || screen->windowTitle() != "Deux notes avec octave")
            fail("the exercise screen did not open with its caption");
        say("exercise screen open");
        click(child<QAbstractButton>(*screen, "Button1"));
        QAbstractButton* answer = nullptr;
        for (const char* name : {"D", "A", "G", "E"})
            if (auto& button = child<QAbstractButton>(*screen, name); button.isEnabled() && !answer)
                answer = &button;
        if (!answer)
            fail("playing the note enabled no answer button");
        say("note played");
        click(*answer);
        if (child<QLabel>(*screen, "Label1").text() != "1" || child<QLabel>(*screen, "Image2").pixmap().isNull())
            fail("the answer shows no verdict or no try counted");
        say("answered");
        click(child<QAbstractButton>(*screen, "BitBtn1"));
        if (screen->isVisible())
            fail("\"&Menu\" left the exercise screen open");
        QTimer::singleShot(0, this, [this] { finish(); });
    }

    void finish()
    {
        say("ending with &FIN");
        click(child<QAbstractButton>(*m_menu, "BitBtn1"));
    }

    QByteArray m_mode;
    QWidget* m_menu = nullptr;
    bool m_painted = false;
    bool m_pressSeen = false;
};

// Runs as the program makes its application object, before main() goes on.
void startDriving()
{
    QCoreApplication* const application = QCoreApplication::instance();
    application->installEventFilter(new Driver(qgetenv("ECOUTEL_DRIVE"), application));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriving)
