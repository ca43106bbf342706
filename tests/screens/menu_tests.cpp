/*
 * Drives the main menu and the exercise screen as a user would, and checks layout, captions,
 * fonts, focus, clock, window placement and the order of work at start-up. Before each test,
 * init() builds a fresh set of windows with a fixed clock and silent audio and shows the menu;
 * cleanup() destroys them. Tests reach the windows through menu(), screen() and program(), and
 * read what was reported or opened from m_reports and m_openedSites. Input goes either through the
 * window system, where disabled or blocked controls must ignore it, or straight to one widget. The
 * placement tests call plain functions with made-up screens instead.
 */
#include "U_jouer1.h"
#include "U_une.h"
#include "data_files.h"
#include "placement.h"
#include "report_box.h"
#include "resources.h"
#include "silent_audio.h"
#include "startup.h"
#include "web_link.h"
#include "window_test_case.h"

#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <array>
#include <functional>
#include <optional>
#include <vector>

using MenuGesture = std::function<void(TF_une&)>;
// Makes the function type known to Qt's meta-type system, through which Qt Test carries the values
// of a data column.
Q_DECLARE_METATYPE(MenuGesture)

class MenuTests : public WindowTestCase {
    Q_OBJECT

private slots:
    // Qt Test finds these three by name: this one runs once before the first test, the other two
    // around each test and each of its data rows.
    void initTestCase();
    void init();
    void cleanup();

    void startUpCreatesEachWindowOnceWithTheExerciseScreenHidden();
    // A slot ending in _data fills the rows for the slot of the same name without that ending. Qt
    // Test pairs them by name, so the two must be renamed together.
    void exerciseButtonIsLaidOutAndOpensItsExercise_data();
    void exerciseButtonIsLaidOutAndOpensItsExercise();
    void clickOnADisabledButtonDoesNothing();
    void choosingTheSameExerciseTwiceReopensTheSameScreenWithFreshCounters();
    void otherControlIsLaidOut_data();
    void otherControlIsLaidOut();
    void captionsFitTheirBoxesInTheInstalledFonts();
    void fontsNameInstalledFamilies();
    void clockShowsTheTimeWhenShownAndOnEveryTick();
    void aidCheckBoxesStartUntickedWithTheFocusOnFin();
    void finEndsTheProgram_data();
    void finEndsTheProgram();
    void escapeDoesNothing();
    void logoOpensTheMakersSite();
    void menuIsInertWhileTheExerciseScreenIsOpenButItsClockTicks();
    void windowsAreCentredUnlessTooLargeForTheScreen_data();
    void windowsAreCentredUnlessTooLargeForTheScreen();
    void framedWindowsKeepTheirFrameOnTheScreen_data();
    void framedWindowsKeepTheirFrameOnTheScreen();
    void workAfterTheFirstPaintWaitsForIt();
    void anExercisePressedBeforeTheScreenIsMadeOpensIt();
    void picturesDecodedAheadAreTheOnesDecodedWhenNeeded();

private:
    // Clicks through the window system, where a modal window blocks input.
    void clickOnMenu(QWidget& control)
    {
        // The event goes to the native window and Qt looks for the child under the point, so the
        // control's centre is first translated to menu coordinates. The menu must have been shown
        // already, as windowHandle() is null before the native window exists; init() sees to that.
        QTest::mouseClick(menu().windowHandle(), Qt::LeftButton, {}, control.mapTo(&menu(), control.rect().center()));
    }

    // Lent to the windows of each test, and by pointer to the Program that one test makes itself.
    // It outlives them, because they end with each test while this object lasts for the whole run.
    SilentAudio m_audio;
    // The menu's clock: 10:00:00 and as many seconds as the test moves it on.
    int m_menuSeconds = 0;
};

// The exercise screen finds no data files beside the test: its reports are
// not this test's business, but must not open boxes.
void MenuTests::initTestCase()
{
    catchReportsAndLinks();
}

void MenuTests::init()
{
    // Comes before the windows are built, so that whatever their creation reports is still there
    // for the test to see.
    clearCaught();
    m_windows.emplace(fixedClock("12:00:00"), m_audio);
    m_menuSeconds = 0;
    // The lambda reads m_menuSeconds each time it is called, so a test moves the clock by
    // assigning the field: 5 gives "10:00:05". It is set before the menu is shown, since showing
    // the menu already writes the time.
    program().menuClock = [this] { return QTime(10, 0).addSecs(m_menuSeconds).toString("hh:mm:ss"); };
    // A failure here makes Qt Test skip the test function, so the tests can take a visible menu
    // for granted.
    QVERIFY(m_windows->showMenu());
}

// Runs after a failed test too, so a screen left open and modal cannot block the menu of the next
// test.
void MenuTests::cleanup()
{
    m_windows.reset();
}

void MenuTests::startUpCreatesEachWindowOnceWithTheExerciseScreenHidden()
{
    // topLevelWidgets() lists hidden windows as well, which is why the exercise screen can be
    // counted before it has been shown.
    const QWidgetList windows = QApplication::topLevelWidgets();
    // qobject_cast gives null for a widget of another class, and the pointer itself serves as the
    // condition being counted.
    QCOMPARE(std::ranges::count_if(windows, [](QWidget* w) { return qobject_cast<TF_une*>(w); }), 1);
    QCOMPARE(std::ranges::count_if(windows, [](QWidget* w) { return qobject_cast<TF_jouer1*>(w); }), 1);
    QCOMPARE(&program().F_une(), &menu());
    QCOMPARE(&program().F_jouer1(), &screen());
    QVERIFY(!screen().isVisible());
    QCOMPARE(program().DataFolder, executableFolder());
    QCOMPARE(program().session.ExerciseType, 0);

    QCOMPARE(menu().windowTitle(), QString("Ecoutel"));
    QCOMPARE(menu().size(), QSize(865, 542));
    // Placed to within the frame, which the window system adds only once shown.
    const QMargins frame = menu().windowHandle()->frameMargins();
    // How far the menu's framed corner lies from where placedTopLeft() puts a window of that
    // framed size on the same screen.
    const QPoint offPlace = menu().frameGeometry().topLeft()
                          - placedTopLeft(menu().screen()->availableGeometry(), menu().frameGeometry().size());
    // The allowance is the frame's own left and top width plus one pixel, in either direction.
    // With a frame of 1 at the left and 16 at the top, the menu may be off by 2 across and 17
    // down.
    QVERIFY2(qAbs(offPlace.x()) <= frame.left() + 1 && qAbs(offPlace.y()) <= frame.top() + 1,
             "the menu is centred on the screen, or as near as it fits");
    QCOMPARE(menu().palette().color(QPalette::Window), QColor(0, 0, 128));
    // Starting up must not report anything; init() cleared the list before the windows were made.
    QCOMPARE(m_reports, QStringList());
}

void MenuTests::exerciseButtonIsLaidOutAndOpensItsExercise_data()
{
    // The columns are declared in the order in which the row helper below streams its values; a
    // new column needs its place in both.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("exerciseType");
    QTest::addColumn<QString>("screenCaption");

    // The button's object name doubles as the row's name, so a failure names the button and the
    // test can look it up by the same string.
    const auto row = [](const char* button, QPoint topLeft, const char* caption, bool enabled, int exerciseType,
                        const char* screenCaption) {
        QTest::newRow(button) << QString(button) << topLeft << QString(caption) << enabled << exerciseType
                              << QString(screenCaption);
    };
    // clang-format off
    row("SpeedButton1",  {481,   5}, "Principe de la méthode",      true,   1, "Principe de la méthode");
    row("SpeedButton2",  {348,  46}, "Deux notes avec octave",      true,   2, "Deux notes avec octave");
    row("SpeedButton3",  {348,  85}, "Deux notes avec 2 octaves",   true,   3, "Deux notes avec 2 octaves");
    row("SpeedButton4",  {348, 124}, "Deux notes avec 3 octaves",   true,   4, "Deux notes avec 3 octaves");
    row("SpeedButton5",  {348, 163}, "Deux notes avec 4 octaves",   true,   5, "Deux notes avec 4 octaves");
    row("SB_jouer1",     {348, 201}, "Trois notes avec octave",     true,   6, "Trois notes avec octave");
    row("SpeedButton11", {348, 240}, "Trois notes avec 2 octaves",  true,   7, "Trois notes avec 2 octaves");
    row("SpeedButton6",  {348, 279}, "Trois notes avec 3 octaves",  true,   8, "Trois notes avec 3 octaves");
    row("SpeedButton7",  {348, 318}, "Trois notes avec 4 octaves",  true,   9, "Trois notes avec 4 octaves");
    row("SpeedButton8",  {348, 356}, "Quatre notes avec octave",    true,  10, "Quatre notes avec octave");
    // From here to the end of the table the buttons start disabled, and the type and title they
    // open differ from their own caption. SpeedButton12 reads "Quatre notes avec 4 octaves" and
    // opens type 2, titled "Deux notes avec octave". The last two columns therefore follow the
    // click handlers and cannot be derived from the caption.
    row("SpeedButton9",  {348, 395}, "Quatre notes avec 2 octaves", false, 10, "Internet et le violon");
    row("SpeedButton10", {347, 435}, "Quatre notes avec 3 octaves", false, 11, "Tablatures vides");
    row("SpeedButton12", {606,  46}, "Quatre notes avec 4 octaves", false,  2, "Deux notes avec octave");
    row("SpeedButton13", {606,  85}, "Cinq notes avec  octave",     false,  3, "Deux notes avec 2 octaves");
    row("SpeedButton14", {606, 123}, "Cinq notes avec  2 octaves",  false,  4, "Deux notes avec 3 octaves");
    row("SpeedButton15", {606, 162}, "Cinq notes avec  3 octaves",  false,  5, "Deux notes avec 4 octaves");
    row("SpeedButton16", {606, 201}, "Cinq notes avec  4 octaves",  false,  6, "Trois notes avec octave");
    row("SpeedButton17", {606, 239}, "Six notes avec octave",       false,  7, "Trois notes avec 2 octaves");
    row("SpeedButton18", {606, 279}, "Six notes avec 2 octaves",    false,  8, "Trois notes avec 3 octaves");
    row("SpeedButton19", {606, 318}, "Cinq notes avec 3 octaves",   false,  9, "Trois notes avec 4 octaves");
    row("SpeedButton20", {606, 356}, "Sept notes avec octave",      false, 10, "Quatre notes avec octave");
    row("SpeedButton21", {606, 395}, "Sept notes avec 2 octaves",   false, 10, "Internet et le violon");
    row("SpeedButton22", {606, 434}, "Sept notes avec 3 octaves",   false, 11, "Tablatures vides");
    // clang-format on
}

void MenuTests::exerciseButtonIsLaidOutAndOpensItsExercise()
{
    QFETCH(QString, button);
    QFETCH(QPoint, topLeft);
    QFETCH(QString, caption);
    QFETCH(bool, enabled);
    QFETCH(int, exerciseType);
    QFETCH(QString, screenCaption);

    auto* control = menu().findChild<QToolButton*>(button);
    // Leaves the test when the menu has no button of that name, before the pointer is used.
    QVERIFY(control);
    QCOMPARE(control->text(), caption);
    QCOMPARE(control->isEnabled(), enabled);
    // The table gives corners only, because the 23 buttons share one size.
    QCOMPARE(control->geometry(), QRect(topLeft, QSize(250, 36)));
    // Reached by Tab and the arrows as well as by a click (menu_keyboard_tests).
    QCOMPARE(control->focusPolicy(), Qt::StrongFocus);

    // A disabled button keeps its handler: enabling it offers the exercise.
    control->setEnabled(true);
    // Sent through the window, so the click also shows that no other control covers the button's
    // centre.
    clickOnMenu(*control);
    QCOMPARE(program().session.ExerciseType, exerciseType);
    QCOMPARE(screen().windowTitle(), screenCaption);
    QVERIFY(screen().isVisible());
    // Modality is what keeps the menu from taking input behind the screen;
    // menuIsInertWhileTheExerciseScreenIsOpenButItsClockTicks() checks the effect.
    QCOMPARE(screen().windowModality(), Qt::ApplicationModal);
}

// Clicks each disabled button in turn within one set of windows. The three checks after every
// click look for a trace of an opened exercise: a visible screen, a chosen type or a window title.
void MenuTests::clickOnADisabledButtonDoesNothing()
{
    const auto buttons = menu().findChildren<QToolButton*>();
    for (QToolButton* button : buttons) {
        if (button->isEnabled())
            continue;
        clickOnMenu(*button);
        // The loop covers many buttons in one test, so the object name is given as the message to
        // tell which one failed.
        QVERIFY2(!screen().isVisible(), qPrintable(button->objectName()));
        QCOMPARE(program().session.ExerciseType, 0);
        QCOMPARE(screen().windowTitle(), QString());
    }
}

void MenuTests::choosingTheSameExerciseTwiceReopensTheSameScreenWithFreshCounters()
{
    // Kept from before the first opening, so that the end of the test can tell a reused screen
    // from a replacement.
    TF_jouer1* const opened = &screen();
    for (int opening = 0; opening < 2; ++opening) {
        // Both counters are made nonzero before each opening, the second included; finding 0
        // afterwards then proves that the opening reset them and not that nobody had touched them.
        program().session.TryCount = 5;
        program().session.RightCount = 3;
        clickOnMenu(*menu().SpeedButton3);
        QVERIFY(opened->isVisible());
        QCOMPARE(program().session.TryCount, 0);
        QCOMPARE(program().session.RightCount, 0);
        opened->close();
        QVERIFY(!opened->isVisible());
        // The window system hands activation back to the menu some time after the close, so the
        // test waits for it before the next click.
        QTRY_VERIFY(menu().isActiveWindow());
    }
    const QWidgetList windows = QApplication::topLevelWidgets();
    // A second screen kept beside the first would show up here even if the program still handed
    // out the first.
    QCOMPARE(std::ranges::count_if(windows, [](QWidget* w) { return qobject_cast<TF_jouer1*>(w); }), 1);
    QCOMPARE(&program().F_jouer1(), opened);
}

void MenuTests::otherControlIsLaidOut_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("box");
    QTest::addColumn<QString>("caption");
    // An invalid colour, QColor(), marks a control whose text colour is not checked, as for the
    // two pictures.
    QTest::addColumn<QColor>("textColour");

    const QColor aqua(0, 255, 255);
    // clang-format off
    QTest::newRow("Image1")    << "Image1"    << QRect(6, 9, 337, 450)   << ""                    << QColor();
    QTest::newRow("Label2")    << "Label2"    << QRect(58, 73, 70, 29)   << "V1.27"               << aqua;
    // The check boxes are 4 pixels taller than laid out: 17 cut the descenders.
    QTest::newRow("CheckBox2") << "CheckBox2" << QRect(176, 493, 191, 21) << "Afficher instrument" << aqua;
    QTest::newRow("CheckBox3") << "CheckBox3" << QRect(175, 517, 191, 21) << "Afficher couleur"    << aqua;
    QTest::newRow("CheckBox4") << "CheckBox4" << QRect(373, 494, 165, 21) << "Afficher portée"     << aqua;
    QTest::newRow("CheckBox1") << "CheckBox1" << QRect(372, 518, 165, 21) << "Afficher note"       << aqua;
    QTest::newRow("CheckBox5") << "CheckBox5" << QRect(548, 520, 195, 21) << "Répondre au violon"  << aqua;
    QTest::newRow("BitBtn1")   << "BitBtn1"   << QRect(46, 476, 121, 48)  << "&FIN"                << QColor(0, 0, 255);
    QTest::newRow("Imagesite") << "Imagesite" << QRect(719, 488, 141, 32) << ""                    << QColor();
    // clang-format on
}

void MenuTests::otherControlIsLaidOut()
{
    QFETCH(QString, control);
    QFETCH(QRect, box);
    QFETCH(QString, caption);
    QFETCH(QColor, textColour);

    auto* widget = menu().findChild<QWidget*>(control);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), box);
    // The table mixes kinds of widget. Each cast is null for the other kind, so exactly the check
    // that fits the control runs; button texts are compared with their ampersand, as in "&FIN".
    if (auto* label = qobject_cast<QLabel*>(widget))
        QCOMPARE(label->text(), caption);
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        QCOMPARE(button->text(), caption);
    // foregroundRole() names the palette entry a widget draws its text with, which lets one
    // comparison serve labels, check boxes and the push button.
    if (textColour.isValid())
        QCOMPARE(widget->palette().color(widget->foregroundRole()), textColour);
}

void MenuTests::captionsFitTheirBoxesInTheInstalledFonts()
{
    // The layout's fonts are Windows fonts; a missing substitute would fall
    // back to a wider family and cut the captions.
    QCOMPARE(QFontInfo(menu().SpeedButton2->font()).family(), QString("Liberation Sans"));
    // QFontInfo tells which font is really used, whereas the widget's font() would only repeat the
    // family asked for.
    QCOMPARE(QFontInfo(menu().CheckBox2->font()).family(), QString("Liberation Sans"));
    QCOMPARE(QFontInfo(menu().Label2->font()).family(), QString("DejaVu Sans"));

    // Takes in the exercise buttons, the check boxes and FIN alike, disabled ones too, since they
    // all derive from QAbstractButton.
    const auto buttons = menu().findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons) {
        QVERIFY2(button->sizeHint().width() <= button->width(), qPrintable(button->text()));
        // Only the height of the text is compared, because the height in a size hint also counts
        // the room the style wants around it.
        QVERIFY2(button->fontMetrics().height() <= button->height(), qPrintable(button->text()));
    }
    QVERIFY(menu().Label2->sizeHint().width() <= menu().Label2->width());
    QVERIFY(menu().Label2->sizeHint().height() <= menu().Label2->height());
}

// A family that is not installed is found only through a search of every
// installed font, the slowest step of the menu's first paint.
void MenuTests::fontsNameInstalledFamilies()
{
    for (QWidget* window : {static_cast<QWidget*>(&menu()), static_cast<QWidget*>(&screen())}) {
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        // findChildren() leaves out the window itself, whose font its children inherit unless they
        // set their own.
        widgets.prepend(window);
        for (const QWidget* widget : widgets) {
            // The first family is the one asked for before any substitute. value(0) gives an empty
            // string for an empty list where an index would be out of range.
            const QString family = widget->font().families().value(0);
            QVERIFY2(QFontDatabase::hasFamily(family), qPrintable(widget->objectName() + ": " + family));
        }
    }
}

void MenuTests::clockShowsTheTimeWhenShownAndOnEveryTick()
{
    QLabel& clock = *menu().Label1;
    // init() has already shown the menu once, so it is hidden and the label emptied; the text
    // found next can then only come from this showing.
    menu().hide();
    clock.clear();
    menu().show();
    QCOMPARE(clock.text(), "10:00:00");
    // The label must have been resized to its text, or a longer time would be cut.
    QCOMPARE(clock.size(), clock.sizeHint());
    // Right of "Afficher portée": the check box would cover it at left 439.
    QCOMPARE(clock.pos(), QPoint(560, 491));

    QCOMPARE(menu().Timer1.interval(), 1000);
    // Set before the wait, so that the next tick reads 10:00:01. The tick is due within a second;
    // the ten seconds below are only a limit for a slow machine.
    m_menuSeconds = 1;
    QSignalSpy ticks(&menu().Timer1, &QTimer::timeout);
    QVERIFY(ticks.wait(10000));
    QCOMPARE(clock.text(), "10:00:01");
}

void MenuTests::aidCheckBoxesStartUntickedWithTheFocusOnFin()
{
    // The tab order itself is menu_keyboard_tests' business.
    QCOMPARE(menu().focusWidget(), menu().BitBtn1);

    // Each box is ticked by mouse and unticked by the space bar, so both ways of input are tried,
    // and the focus check between them shows that a click brings the keyboard along.
    for (QCheckBox* box : {menu().CheckBox1, menu().CheckBox2, menu().CheckBox3, menu().CheckBox4, menu().CheckBox5}) {
        QVERIFY(!box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(box->isChecked());
        QCOMPARE(menu().focusWidget(), box);
        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(!box->isChecked());
    }
}

void MenuTests::finEndsTheProgram_data()
{
    // Each gesture receives the menu as an argument when it is run, because init() builds a new
    // menu for each row after the table has been filled.
    QTest::addColumn<MenuGesture>("gesture");

    QTest::newRow("click") << MenuGesture([](TF_une& m) { QTest::mouseClick(m.BitBtn1, Qt::LeftButton); });
    QTest::newRow("Enter") << MenuGesture([](TF_une& m) { QTest::keyClick(m.BitBtn1, Qt::Key_Return); });
    QTest::newRow("space") << MenuGesture([](TF_une& m) { QTest::keyClick(m.BitBtn1, Qt::Key_Space); });
    // The letter comes from the ampersand in the caption "&FIN".
    QTest::newRow("Alt+F") << MenuGesture([](TF_une& m) { QTest::keyClick(m.BitBtn1, Qt::Key_F, Qt::AltModifier); });
    QTest::newRow("F on FIN") << MenuGesture([](TF_une& m) { QTest::keyClick(m.BitBtn1, Qt::Key_F); });
    // The click moves the focus away from FIN first, so this row shows that a bare F works from
    // another control as well.
    QTest::newRow("F on a check box") << MenuGesture([](TF_une& m) {
        QTest::mouseClick(m.CheckBox3, Qt::LeftButton);
        QTest::keyClick(m.CheckBox3, Qt::Key_F);
    });
    // Closes the native window, the way a request from the window system arrives, without going
    // through the FIN button.
    QTest::newRow("close box") << MenuGesture([](TF_une& m) { m.windowHandle()->close(); });
}

// The gesture is queued with a zero timer and runs once exec() is turning; ending the program
// before the loop had started would have no effect and exec() would then not return by itself.
void MenuTests::finEndsTheProgram()
{
    QFETCH(MenuGesture, gesture);

    // The program's own event loop, so that ending it is what is seen.
    QTimer::singleShot(0, &menu(), [&] { gesture(menu()); });
    // Turns a gesture that does not end the program into a failure: after five seconds the loop
    // exits with 1, and the comparison with 0 fails instead of the test hanging.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    giveUp.start(5000);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!menu().isVisible());
}

// Presses Escape from two places, the FIN button and a check box just ticked; the menu must stay
// open and the tick must stay set.
void MenuTests::escapeDoesNothing()
{
    QTest::keyClick(menu().BitBtn1, Qt::Key_Escape);
    QTest::mouseClick(menu().CheckBox1, Qt::LeftButton);
    QTest::keyClick(menu().CheckBox1, Qt::Key_Escape);
    QVERIFY(menu().isVisible());
    QVERIFY(menu().CheckBox1->isChecked());
}

void MenuTests::logoOpensTheMakersSite()
{
    QCOMPARE(menu().Imagesite->toolTip(), QString("Site internet Tessaline"));
    QCOMPARE(menu().Imagesite->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(!menu().Imagesite->pixmap().isNull());
    QVERIFY(!menu().Image1->pixmap().isNull());

    clickOnMenu(*menu().Imagesite);
    // Comparing the whole list also fails if one click opens the address twice.
    QCOMPARE(m_openedSites, QList<QUrl>{makerSite()});
    QCOMPARE(m_reports, QStringList());
}

void MenuTests::menuIsInertWhileTheExerciseScreenIsOpenButItsClockTicks()
{
    clickOnMenu(*menu().SpeedButton2);
    QVERIFY(screen().isVisible());
    // Opening the exercise set the type to 2. It is put back to 0 so that a click getting through
    // to SpeedButton5 would be noticed as a change.
    program().session.ExerciseType = 0;

    // One control of each kind is tried: an exercise button, a check box and FIN. What each would
    // have changed is checked below.
    clickOnMenu(*menu().SpeedButton5);
    clickOnMenu(*menu().CheckBox1);
    clickOnMenu(*menu().BitBtn1);
    QCOMPARE(program().session.ExerciseType, 0);
    QCOMPARE(screen().windowTitle(), QString("Deux notes avec octave"));
    QVERIFY(!menu().CheckBox1->isChecked());
    QVERIFY(menu().isVisible());

    // A modal window blocks input but not timers, so the label must still follow the clock.
    m_menuSeconds = 5;
    QTRY_COMPARE_WITH_TIMEOUT(menu().Label1->text(), "10:00:05", 10000);

    // After the screen is closed the same click on the same box must work again, which shows that
    // it was the modal screen that held it back.
    screen().close();
    QTRY_VERIFY(menu().isActiveWindow());
    clickOnMenu(*menu().CheckBox1);
    QVERIFY(menu().CheckBox1->isChecked());
}

void MenuTests::windowsAreCentredUnlessTooLargeForTheScreen_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("topLeft");
    // A panel takes the top 30 pixels of a 1280x1024 screen.
    const QRect available(0, 30, 1280, 994);
    // Half of the spare room goes on each side, rounded down: (1280 - 865) / 2 gives 207, and 30 +
    // (994 - 542) / 2 gives 256.
    QTest::newRow("fits: centred") << available << QSize(865, 542) << QPoint(207, 256);
    // With no spare width the window starts at the left edge of the available area and its right
    // side runs off; the height is still centred.
    QTest::newRow("too wide") << available << QSize(1730, 542) << QPoint(0, 256);
    // Starts at 30, not 0, so the top of the window stays clear of the panel.
    QTest::newRow("too tall") << available << QSize(865, 1146) << QPoint(207, 30);
    QTest::newRow("both, at twice the density") << available << QSize(1978, 1146) << QPoint(0, 30);
    // The two directions are decided apart, and from the screen's own corner: 989 exceeds 800, so
    // x stays 1280, while (600 - 573) / 2 gives 13.
    QTest::newRow("second screen on the right") << QRect(1280, 0, 800, 600) << QSize(989, 573) << QPoint(1280, 13);
}

void MenuTests::windowsAreCentredUnlessTooLargeForTheScreen()
{
    QFETCH(QRect, available);
    QFETCH(QSize, size);
    QFETCH(QPoint, topLeft);
    QCOMPARE(placedTopLeft(available, size), topLeft);
}

void MenuTests::framedWindowsKeepTheirFrameOnTheScreen_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("size");
    // An empty optional means that the frame is not known yet, which differs from a known frame of
    // zero width.
    QTest::addColumn<std::optional<QMargins>>("frame");
    QTest::addColumn<QPoint>("topLeft");
    // 1366x768 at scale 1.28: the exercise screen with openbox's frame.
    const QRect small(0, 0, 1067, 600);
    const QSize exercise(989, 573);
    const QMargins openbox(1, 16, 1, 4);
    // The frame makes the window 991 by 593, so its outer corner comes to (1067 - 991) / 2 = 38
    // and (600 - 593) / 2 = 3.
    QTest::newRow("known frame: the framed window centred")
        << small << exercise << std::optional(openbox) << QPoint(38, 3);
    QTest::newRow("no frame") << small << exercise << std::optional(QMargins()) << QPoint(39, 13);
    QTest::newRow("frame not known, room enough: centred")
        << QRect(0, 0, 1280, 1024) << QSize(865, 542) << std::optional<QMargins>() << QPoint(207, 241);
    // Only 27 pixels are spare in height. Centring would put the top at 13; the expected 0 leaves
    // all 27 below for a frame.
    QTest::newRow("frame not known, little room: a frame's room below")
        << small << exercise << std::optional<QMargins>() << QPoint(39, 0);
    // Centring would give 30 + 58 / 2 = 59. The expected 48 keeps 40 pixels free below the window,
    // as 48 + 542 is 590 and the area ends at 630.
    QTest::newRow("frame not known, below a panel")
        << QRect(0, 30, 1067, 600) << QSize(865, 542) << std::optional<QMargins>() << QPoint(101, 48);
}

void MenuTests::framedWindowsKeepTheirFrameOnTheScreen()
{
    QFETCH(QRect, available);
    QFETCH(QSize, size);
    QFETCH(std::optional<QMargins>, frame);
    QFETCH(QPoint, topLeft);
    QCOMPARE(framedTopLeft(available, size, frame), topLeft);
}

// What the menu does not need (the exercise screen, the icon) waits until
// it is painted.
void MenuTests::workAfterTheFirstPaintWaitsForIt()
{
    // Counts its own paints, so the work can note how many had happened when it ran.
    class Window : public QWidget {
    public:
        int paints = 0;

    protected:
        void paintEvent(QPaintEvent*) override { ++paints; }
    };

    Window window;
    window.resize(200, 100);
    // Empty until the work runs, which keeps "not run yet" apart from "ran before any paint", a
    // value of 0.
    std::optional<int> paintsBeforeWork;
    // Asked for before show(), so the first paint cannot be missed.
    afterFirstPaint(window, [&] { paintsBeforeWork = window.paints; });
    window.show();
    QTRY_VERIFY(paintsBeforeWork.has_value());
    QCOMPARE(*paintsBeforeWork, 1);
}

// The program's start shows the menu before the exercise screen is made. A
// screen reader's press calls the button's click itself, past any window
// event: the screen is made then, for that exercise.
void MenuTests::anExercisePressedBeforeTheScreenIsMadeOpensIt()
{
    // The windows from init() include an exercise screen, which would spoil the count below.
    // cleanup() later finds nothing left to end.
    m_windows.reset();
    Program program;
    program.clock = fixedClock("12:00:00");
    program.audio = &m_audio;
    showMainMenu(program.F_une());
    const auto screens = [] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::ranges::count_if(windows, [](QWidget* w) { return qobject_cast<TF_jouer1*>(w); });
    };
    QCOMPARE(screens(), 0);

    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(program.F_une().SpeedButton2);
    // Both pointers may be null when the widget offers no accessible interface or no actions.
    QVERIFY(button && button->actionInterface());
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());

    // Counted before F_jouer1() is called, so that asking for the screen cannot be what made it.
    QCOMPARE(screens(), 1);
    TF_jouer1& screen = program.F_jouer1();
    QVERIFY(screen.isVisible());
    QCOMPARE(screen.windowTitle(), QStringLiteral("Deux notes avec octave"));
    QCOMPARE(program.session.ExerciseType, 2);
    screen.close();
    // Waits until the menu is active again before the local Program and its windows go out of
    // scope.
    QTRY_VERIFY(program.F_une().isActiveWindow());
}

// Each picture decoded while the program starts is given for its own name.
void MenuTests::picturesDecodedAheadAreTheOnesDecodedWhenNeeded()
{
    const std::array resources{TitleResource, LogoResource};
    // The order is the reverse of the array above, so handing pictures out by position instead of
    // by name would swap them and fail.
    decodeAhead({LogoResource, TitleResource});
    // The first request for each name is collected here for both pictures before either is asked
    // for again; the second round is compared with it pixel by pixel.
    std::vector<QImage> ahead;
    for (const char* resource : resources)
        ahead.push_back(windowPicture(resource).toImage());
    for (std::size_t i = 0; i < resources.size(); ++i)
        QVERIFY2(ahead[i] == windowPicture(resources[i]).toImage(), resources[i]);
}

// Supplies main() with a QApplication. The moc include after it is needed because a class with
// Q_OBJECT is defined in a source file.
QTEST_MAIN(MenuTests)
#include "menu_tests.moc"
