/*
 * Builds a program around the clock and sound output a test supplies, and drives its windows with
 * clicks sent through the window system.
 */
#include "test_windows.h"

#include <QTime>
#include <QtTest>

#include <utility>

ClockSource fixedClock(const char* time)
{
    return [time] { return ClockText(time); };
}

ClockText ScriptedClock::operator()() const
{
    // Integer division holds each second for three readings: 0 to 2 give `start`, reading 3 gives
    // start + 1.
    return QTime(0, 0).addSecs(start + (*readings)++ / 3).toString("hh:mm:ss").toStdString();
}

ClockText FastClock::operator()() const
{
    // Wraps at midnight: 86399 reads 23:59:59, 86400 reads 00:00:00.
    return QTime(0, 0).addSecs((*seconds)++ % 86400).toString("hh:mm:ss").toStdString();
}

void click(QWidget& control)
{
    QTest::mouseClick(control.window()->windowHandle(), Qt::LeftButton, {},
                      control.mapTo(control.window(), control.rect().center()));
}

TestWindows::TestWindows(ClockSource clock, AudioOutput& audio, const QString& dataFolder)
{
    prepareApplication();
    program.clock = std::move(clock);
    program.audio = &audio;
    program.F_jouer1();
    // Set after the windows exist, or the menu's creation would record its own folder over it.
    if (!dataFolder.isEmpty())
        program.DataFolder = dataFolder;
}

TestWindows::~TestWindows()
{
    screen().close();
}

void TestWindows::enableEveryExercise()
{
    for (QToolButton* Ui_TF_une::*button : MenuButtonOfType)
        if (button)
            (menu().*button)->setEnabled(true);
}

bool TestWindows::showMenu()
{
    showMainMenu(menu());
    menu().activateWindow();
    return QTest::qWaitForWindowActive(&menu());
}
