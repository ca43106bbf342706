#include "U_jouer1.h"
#include "U_une.h"
#include "silent_audio.h"
#include "test_windows.h"

#include <QtTest>

#include <optional>

// Run at scale 1, at QT_SCALE_FACTOR=1.5 and at QT_FONT_DPI=144 (see
// CMakeLists.txt): every caption of both windows fits its control whole.
class CaptionFitTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void captionsFitTheirControls_data();
    void captionsFitTheirControls();

private:
    SilentAudio m_audio;
    std::optional<TestWindows> m_windows;
};

void CaptionFitTests::initTestCase()
{
    m_windows.emplace(ClockSource{}, m_audio);
}

void CaptionFitTests::captionsFitTheirControls_data()
{
    QTest::addColumn<QAbstractButton*>("control");
    TF_une& menu = m_windows->menu();
    TF_jouer1& screen = m_windows->screen();
    for (QAbstractButton* button : menu.findChildren<QAbstractButton*>())
        QTest::newRow(qPrintable("menu " + button->objectName())) << button;
    for (QPushButton* button :
         {screen.Button1, screen.BitBtn1, screen.A, screen.B, screen.C, screen.D, screen.E, screen.F, screen.G})
        QTest::newRow(qPrintable("screen " + button->objectName())) << static_cast<QAbstractButton*>(button);
}

void CaptionFitTests::captionsFitTheirControls()
{
    QFETCH(QAbstractButton*, control);

    // The caption as drawn, its icon and the gap between them, inside a
    // 2-pixel bevel on each side.
    const QFontMetrics metrics = control->fontMetrics();
    QString text = control->text();
    text.remove(u'&');
    int needed = metrics.horizontalAdvance(text) + 4;
    if (!control->icon().isNull())
        needed += control->iconSize().width() + 4;
    if (qobject_cast<QCheckBox*>(control))
        needed = control->sizeHint().width();
    QVERIFY2(needed <= control->width(), qPrintable(QStringLiteral("%1 of %2").arg(needed).arg(control->width())));
    QVERIFY2(metrics.height() <= control->height(), qPrintable(QString::number(metrics.height())));
}

QTEST_MAIN(CaptionFitTests)
#include "caption_fit_tests.moc"
