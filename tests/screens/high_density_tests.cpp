#include "U_jouer1.h"
#include "U_une.h"
#include "report_box.h"
#include "resources.h"
#include "silent_audio.h"
#include "test_windows.h"

#include <QScreen>
#include <QtTest>

#include <optional>

// Run at QT_SCALE_FACTOR=2 (see CMakeLists.txt): the layout keeps its sizes
// in the window's own units, and the pictures that have a larger source are
// drawn from it, pixel for pixel, instead of being stretched.
class HighDensityTests : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void runsAtTwiceTheDensity();
    void windowsKeepTheirLayoutSizes();
    void windowsLargerThanTheScreenKeepTheirTopLeftCornerOnIt();
    void picturesUseTheirSharpCopy_data();
    void picturesUseTheirSharpCopy();
    void pictureDecodedAheadGivesWayToTheSharpCopy();
    void buttonGlyphsHaveTheirSharpCopy_data();
    void buttonGlyphsHaveTheirSharpCopy();

private:
    SilentAudio m_audio;
    std::optional<TestWindows> m_windows;
};

void HighDensityTests::init()
{
    m_windows.emplace(ClockSource{}, m_audio);
}

void HighDensityTests::cleanup()
{
    m_windows.reset();
}

void HighDensityTests::runsAtTwiceTheDensity()
{
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
}

void HighDensityTests::windowsKeepTheirLayoutSizes()
{
    QCOMPARE(m_windows->menu().size(), QSize(865, 542));
    QCOMPARE(m_windows->menu().Image1->geometry(), QRect(6, 9, 337, 450));
    QCOMPARE(m_windows->screen().size(), QSize(989, 573));
    QCOMPARE(m_windows->screen().D->geometry(), QRect(480, 298, 39, 78));
}

// At twice the density the windows no longer fit the offscreen screen.
void HighDensityTests::windowsLargerThanTheScreenKeepTheirTopLeftCornerOnIt()
{
    // No data files lie beside the test: what the opening reports is not
    // this test's business.
    setFailureReporter([](const QString&) {});
    m_windows->enableEveryExercise();
    QVERIFY(m_windows->showMenu());
    m_windows->menu().SpeedButton2->click();
    for (QWidget* window : {static_cast<QWidget*>(&m_windows->menu()), static_cast<QWidget*>(&m_windows->screen())}) {
        const QRect available = window->screen()->availableGeometry();
        QVERIFY2(window->width() > available.width(), qPrintable(window->objectName()));
        QVERIFY2(available.contains(window->pos()), qPrintable(window->objectName()));
    }
}

void HighDensityTests::picturesUseTheirSharpCopy_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QSize>("size");

    // clang-format off
    QTest::newRow("menu title artwork") << "menu" << "Image1" << QSize(337, 450);
    QTest::newRow("menu logo") << "menu" << "Imagesite" << QSize(138, 29);
    QTest::newRow("exercise logo") << "exercise" << "Imagesite" << QSize(138, 29);
    // clang-format on
}

void HighDensityTests::picturesUseTheirSharpCopy()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QSize, size);

    QWidget* parent = window == "menu" ? static_cast<QWidget*>(&m_windows->menu()) : &m_windows->screen();
    const QPixmap picture = parent->findChild<QLabel*>(control)->pixmap();
    QCOMPARE(picture.devicePixelRatio(), 2.0);
    QCOMPARE(picture.size(), size * 2);
    QCOMPARE(picture.deviceIndependentSize().toSize(), size);
}

// The ordinary copy is decoded ahead before the screen's density is known.
void HighDensityTests::pictureDecodedAheadGivesWayToTheSharpCopy()
{
    decodeAhead({TitleResource});
    const QPixmap picture = windowPicture(TitleResource);
    QCOMPARE(picture.devicePixelRatio(), 2.0);
    QCOMPARE(picture.size(), QSize(337, 450) * 2);
}

void HighDensityTests::buttonGlyphsHaveTheirSharpCopy_data()
{
    QTest::addColumn<bool>("menuGlyph");
    QTest::newRow("FIN") << true;
    QTest::newRow("Menu") << false;
}

void HighDensityTests::buttonGlyphsHaveTheirSharpCopy()
{
    QFETCH(bool, menuGlyph);
    const QPushButton& button = menuGlyph ? *m_windows->menu().BitBtn1 : *m_windows->screen().BitBtn1;
    // An icon is never enlarged: a 48-pixel glyph exists only if a sharp copy does.
    QCOMPARE(button.icon().pixmap(button.iconSize(), 2.0).size(), button.iconSize() * 2);
}

QTEST_MAIN(HighDensityTests)
#include "high_density_tests.moc"
