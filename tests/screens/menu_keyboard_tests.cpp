/*
 * Sends simulated key presses to the menu window and checks where the focus lands and what the
 * keys set off. Every test starts from newly built windows with the focus on BitBtn1, and a key
 * goes to whichever widget holds the focus at that moment, so most tests place the focus first.
 */
#include "U_jouer1.h"
#include "U_une.h"
#include "report_box.h"
#include "silent_audio.h"
#include "test_windows.h"

#include <QtTest>

#include <optional>

// The menu without a mouse: Tab and the arrows reach every exercise and every
// aid, space and Enter act on them, and the focus shows.
class MenuKeyboardTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tabReachesEveryEnabledControlOnceInReadingOrder();
    void arrowsWalkTheSameOrder_data();
    void arrowsWalkTheSameOrder();
    void keyOpensTheFocusedExercise_data();
    void keyOpensTheFocusedExercise();
    void keyTicksTheFocusedAid_data();
    void keyTicksTheFocusedAid();
    void focusedExerciseButtonIsFramed();

private:
    TF_une& menu() { return m_windows->menu(); }
    // Looks the focus widget up again on each call, so repeated presses follow the focus as it
    // moves. Some widget must hold it.
    static void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

    // Declared before the windows built with it, so it is destroyed after them.
    SilentAudio m_audio;
    std::optional<TestWindows> m_windows;
};

// Runs once, before the first init, so the reporter is already in place when showMenu is called.
void MenuKeyboardTests::initTestCase()
{
    // No data files lie beside the test: what the opening reports is not
    // this test's business.
    setFailureReporter([](const QString&) {});
}

void MenuKeyboardTests::init()
{
    m_windows.emplace(fixedClock("12:00:00"), m_audio);
    QVERIFY(m_windows->showMenu());
    // Tests rely on this starting point; a failed check in init makes Qt Test skip the test
    // function.
    QCOMPARE(QApplication::focusWidget(), menu().BitBtn1);
}

void MenuKeyboardTests::cleanup()
{
    m_windows.reset();
}

void MenuKeyboardTests::tabReachesEveryEnabledControlOnceInReadingOrder()
{
    // clang-format off
    const QStringList expected{
        "BitBtn1", "CheckBox2", "CheckBox4", "CheckBox3", "CheckBox1", "CheckBox5",
        "SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton4", "SpeedButton5",
        "SB_jouer1", "SpeedButton11", "SpeedButton6", "SpeedButton7", "SpeedButton8",
    };
    // clang-format on
    QStringList visited{QApplication::focusWidget()->objectName()};
    // The first name is recorded before any key, so 16 presses for the 16 expected names give 17
    // entries, the last one showing that Tab wraps round to BitBtn1.
    for (qsizetype i = 1; i <= expected.size(); ++i) {
        press(Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, expected + QStringList{"BitBtn1"});

    // The disabled exercises are in the order too: enabling one is all it takes.
    m_windows->enableEveryExercise();
    // SpeedButton8 ended the order above, where Tab led back to BitBtn1; now the next stop must be
    // SpeedButton10.
    menu().SpeedButton8->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), menu().SpeedButton10);
}

void MenuKeyboardTests::arrowsWalkTheSameOrder_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("reached");

    // The test starts on SpeedButton3, so forward keys reach the following entry of the Tab order
    // and backward keys the preceding one.
    QTest::newRow("down") << Qt::Key_Down << "SpeedButton4";
    QTest::newRow("right") << Qt::Key_Right << "SpeedButton4";
    QTest::newRow("up") << Qt::Key_Up << "SpeedButton2";
    QTest::newRow("left") << Qt::Key_Left << "SpeedButton2";
}

void MenuKeyboardTests::arrowsWalkTheSameOrder()
{
    QFETCH(Qt::Key, key);
    QFETCH(QString, reached);

    menu().SpeedButton3->setFocus(Qt::TabFocusReason);
    press(key);
    QCOMPARE(QApplication::focusWidget()->objectName(), reached);
}

void MenuKeyboardTests::keyOpensTheFocusedExercise_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("space") << Qt::Key_Space;
    QTest::newRow("Enter") << Qt::Key_Return;
    QTest::newRow("keypad Enter") << Qt::Key_Enter;
}

void MenuKeyboardTests::keyOpensTheFocusedExercise()
{
    QFETCH(Qt::Key, key);

    menu().SpeedButton11->setFocus(Qt::TabFocusReason);
    press(key);
    // Keeps processing events until the window appears or the wait times out.
    QTRY_VERIFY(m_windows->screen().isVisible());
    QCOMPARE(m_windows->program.session.ExerciseType, 7);
    QCOMPARE(m_windows->screen().windowTitle(), QString("Trois notes avec 2 octaves"));

    // Back on the menu, the focus is where it was.
    m_windows->screen().close();
    // QApplication::focusWidget only reports a widget of the active window, so the menu must be
    // active again before the next check.
    QTRY_VERIFY(menu().isActiveWindow());
    QCOMPARE(QApplication::focusWidget(), menu().SpeedButton11);
}

void MenuKeyboardTests::keyTicksTheFocusedAid_data()
{
    // Adds the same three key rows to this test's own table.
    keyOpensTheFocusedExercise_data();
}

void MenuKeyboardTests::keyTicksTheFocusedAid()
{
    QFETCH(Qt::Key, key);

    // The first press must tick the aid and the second clear it, which also shows that one press
    // does not toggle twice.
    for (QCheckBox* aid : {menu().CheckBox1, menu().CheckBox2, menu().CheckBox3, menu().CheckBox4}) {
        aid->setFocus(Qt::TabFocusReason);
        press(key);
        QVERIFY2(aid->isChecked(), qPrintable(aid->text()));
        press(key);
        QVERIFY2(!aid->isChecked(), qPrintable(aid->text()));
    }
    // None of the presses, Enter included, may have closed the menu.
    QVERIFY(menu().isVisible());
}

void MenuKeyboardTests::focusedExerciseButtonIsFramed()
{
    QToolButton& button = *menu().SpeedButton2;
    const QColor frame = button.palette().color(QPalette::Active, QPalette::Highlight);
    // Counts the pixels that match the highlight colour exactly. Zero before focusing means that
    // later matches come from the focus frame. The threshold is two sides, 2 pixels thick, each 12
    // pixels short of the width: a button 100 wide needs more than 352.
    const auto framedPixels = [&] {
        const QImage shot = button.grab().toImage();
        int count = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                count += QColor(shot.pixel(x, y)) == frame;
        return count;
    };
    QCOMPARE(framedPixels(), 0);
    button.setFocus(Qt::TabFocusReason);
    // Both long sides of a 2-pixel frame.
    QVERIFY2(framedPixels() > 2 * 2 * (button.width() - 12), qPrintable(QString::number(framedPixels())));
}

QTEST_MAIN(MenuKeyboardTests)
#include "menu_keyboard_tests.moc"
