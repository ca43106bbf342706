#include "U_jouer1.h"
#include "U_une.h"
#include "contrast.h"
#include "report_box.h"
#include "silent_audio.h"
#include "test_windows.h"

#include <QFile>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>

#include <optional>
#include <vector>

// Both windows as a desktop's theme really dresses them: this test runs
// under tests/screens/with-theme, with the platform theme plugin and the
// style of each desktop loaded by Qt itself, and measures what is drawn.
class ThemeTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void theDesktopsThemeIsTheOneInUse();
    void everyEnabledCaptionIsReadable();
    void everyCheckBoxCanBeSeen();
    void theFocusCanBeSeenOnEveryControl_data();
    void theFocusCanBeSeenOnEveryControl();

private:
    TF_une& menu() { return m_windows->menu(); }
    TF_jouer1& screen() { return m_windows->screen(); }
    void keepShot(const QString& name, const QImage& shot);

    SilentAudio m_audio;
    std::optional<TestWindows> m_windows;
};

void ThemeTests::initTestCase()
{
    setFailureReporter([](const QString& shown) { QFAIL(qPrintable(shown)); });
}

// Both windows shown as in use: the aids ticked, an exercise open, its
// answer keys enabled, a letter and the counters shown.
void ThemeTests::init()
{
    m_windows.emplace(fixedClock("12:34:56"), m_audio, QStringLiteral(DATA_FOLDER));
    QVERIFY(m_windows->showMenu());
    keepShot("menu", menu().grab().toImage());
    for (QCheckBox* aid : {menu().CheckBox1, menu().CheckBox2, menu().CheckBox3, menu().CheckBox4})
        aid->setChecked(true);
    menu().SpeedButton2->click();
    QVERIFY(QTest::qWaitForWindowActive(&screen()));
    for (QPushButton* button : {screen().A, screen().D})
        button->setEnabled(true);
    screen().Label3->setText("d");
    screen().Label3->adjustSize();
}

void ThemeTests::cleanup()
{
    if (m_windows)
        keepShot("exercise", screen().grab().toImage());
    m_windows.reset();
}

// With THEME_SHOTS set, what the test measured is kept there for a person to look at.
void ThemeTests::keepShot(const QString& name, const QImage& shot)
{
    const QString folder = qEnvironmentVariable("THEME_SHOTS");
    if (!folder.isEmpty())
        shot.save(QStringLiteral("%1/%2-%3.png").arg(folder, qEnvironmentVariable("THEME"), name));
}

// Else the test would pass on a default desktop whatever the theme does.
void ThemeTests::theDesktopsThemeIsTheOneInUse()
{
    const bool dark = qEnvironmentVariable("THEME_DARK") == "1";
    QVERIFY2((QGuiApplication::palette().color(QPalette::Window).lightness() < 128) == dark,
             qPrintable(QGuiApplication::palette().color(QPalette::Window).name()));
    const QString style = qEnvironmentVariable("THEME_STYLE");
    if (!style.isEmpty())
        QCOMPARE(QApplication::style()->name().toLower(), style.toLower());
    const QString plugin = qEnvironmentVariable("THEME_PLUGIN");
    if (!plugin.isEmpty()) {
        QFile maps("/proc/self/maps");
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QVERIFY2(maps.readAll().contains(plugin.toUtf8()), qPrintable(plugin + " is not loaded"));
    }
}

void ThemeTests::everyEnabledCaptionIsReadable()
{
    struct Caption {
        QWidget* control;
        QRect box;  // in the control, where the text is drawn
    };
    std::vector<Caption> captions;
    // Inside the bevel and the focus frame.
    const auto inner = [](QWidget* control) { return Caption{control, control->rect().adjusted(6, 6, -6, -6)}; };
    for (QToolButton* button : menu().findChildren<QToolButton*>())
        if (button->isEnabled())
            captions.push_back(inner(button));
    captions.push_back(inner(menu().BitBtn1));
    for (QCheckBox* box : menu().findChildren<QCheckBox*>()) {
        QStyleOptionButton option;
        option.initFrom(box);
        captions.push_back({box, box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box)});
    }
    captions.push_back({menu().Label1, menu().Label1->rect()});
    for (QPushButton* button : {screen().Button1, screen().BitBtn1, screen().A, screen().D})
        captions.push_back(inner(button));
    for (QPushButton* button : {screen().Button2, screen().Button7})
        captions.push_back({button, button->rect().adjusted(4, 6, -4, -6)});
    captions.push_back({screen().Label1, screen().Label1->rect()});
    captions.push_back({screen().Label2, screen().Label2->rect()});

    const QImage menuShot = menu().grab().toImage();
    const QImage screenShot = screen().grab().toImage();
    QStringList unreadable;
    for (const Caption& caption : captions) {
        QWidget* window = caption.control->window();
        const QImage& shot = window == &menu() ? menuShot : screenShot;
        const QRect box(caption.control->mapTo(window, caption.box.topLeft()), caption.box.size());
        const double ratio = captionContrast(shot.copy(box));
        if (ratio < 4.5)
            unreadable << QStringLiteral("%1 \"%2\" %3:1")
                              .arg(caption.control->objectName(), caption.control->property("text").toString())
                              .arg(ratio, 0, 'f', 2);
    }
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(", ")));
}

// An unticked box is drawn by its outline alone: at least one pixel's width
// all round must stand out from the window around it by 3:1.
void ThemeTests::everyCheckBoxCanBeSeen()
{
    QStringList unseen;
    for (QCheckBox* box : menu().findChildren<QCheckBox*>()) {
        box->setChecked(false);
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const QImage shot = box->grab(indicator).toImage();
        const QRgb window = menu().palette().color(QPalette::Window).rgb();
        const int outline = 2 * (indicator.width() + indicator.height()) - 4;
        const int seen = pixelsStandingOut(shot, window, 3.0);
        if (seen < outline)
            unseen << QStringLiteral("%1: %2 of %3 pixels").arg(box->objectName()).arg(seen).arg(outline);
    }
    QVERIFY2(unseen.isEmpty(), qPrintable(unseen.join(", ")));
}

void ThemeTests::theFocusCanBeSeenOnEveryControl_data()
{
    QTest::addColumn<bool>("onMenu");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("elsewhere");  // where the focus is before

    QTest::newRow("FIN") << true << "BitBtn1"
                         << "SpeedButton2";
    QTest::newRow("an aid's check box") << true << "CheckBox2"
                                        << "BitBtn1";
    QTest::newRow("another aid's check box") << true << "CheckBox1"
                                             << "BitBtn1";
    QTest::newRow("Principe de la méthode") << true << "SpeedButton1"
                                            << "BitBtn1";
    QTest::newRow("an exercise") << true << "SpeedButton2"
                                 << "BitBtn1";
    QTest::newRow("JOUER LA NOTE") << false << "Button1"
                                   << "BitBtn1";
    QTest::newRow("the exercise's text") << false << "RichEdit1"
                                         << "Button1";
    QTest::newRow("Menu") << false << "BitBtn1"
                          << "Button1";
    QTest::newRow("an answer") << false << "D"
                               << "Button1";
    QTest::newRow("a reference note") << false << "Button2"
                                      << "Button1";
}

// What changes on the screen when the control takes the focus, against what
// was there before, must make a frame of at least one pixel's width all
// round the control at 3:1 or more.
void ThemeTests::theFocusCanBeSeenOnEveryControl()
{
    QFETCH(bool, onMenu);
    QFETCH(QString, control);
    QFETCH(QString, elsewhere);

    QWidget& window = onMenu ? static_cast<QWidget&>(menu()) : screen();
    if (onMenu) {
        screen().close();
        QVERIFY(QTest::qWaitForWindowActive(&menu()));
    }
    auto* focused = window.findChild<QWidget*>(control);
    auto* other = window.findChild<QWidget*>(elsewhere);
    QVERIFY(focused && other);
    // The frame may lie just outside the control.
    const QRect around =
        QRect(focused->mapTo(&window, QPoint()), focused->size()).adjusted(-3, -3, 3, 3).intersected(window.rect());

    other->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(other->hasFocus());
    const QImage before = window.grab(around).toImage();
    focused->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(focused->hasFocus());
    const QImage after = window.grab(around).toImage();
    keepShot("focus-" + control + (onMenu ? "-menu" : "-exercise"), after);

    const int frame = 2 * (focused->width() + focused->height());
    const int changed = pixelsChanged(before, after, 3.0);
    QVERIFY2(changed >= frame, qPrintable(QStringLiteral("%1 of %2 pixels").arg(changed).arg(frame)));
}

QTEST_MAIN(ThemeTests)
#include "theme_tests.moc"
