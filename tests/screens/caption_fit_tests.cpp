/*
 * Checks that the text on the controls of the menu and the exercise screen is not cut off. One
 * pair of windows is built in initTestCase() and shared by all rows. The data functions hand out
 * pointers to its buttons, or message texts, and the tests compare what the control's own font
 * needs with the size the control has.
 */
#include "U_jouer1.h"
#include "U_une.h"
#include "silent_audio.h"
#include "test_windows.h"

#include <QtTest>

#include <optional>

// Run at scale 1, at QT_SCALE_FACTOR=1.5 and at QT_FONT_DPI=144 (see
// CMakeLists.txt): every caption of both windows fits its control whole, and
// every message of the listening indicator fits it.
class CaptionFitTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void captionsFitTheirControls_data();
    void captionsFitTheirControls();
    void listeningMessagesFitTheIndicator_data();
    void listeningMessagesFitTheIndicator();

private:
    // Declared before m_windows, which is handed this object, so that it is built first and
    // destroyed last.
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
    // The menu's buttons are found by search, so a new one is tested without a change here. The
    // screen's are listed by hand, so a new caption there has to be added to the list.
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
    // An ampersand marks the shortcut letter and is not drawn: "&Menu" is measured as "Menu".
    text.remove(u'&');
    int needed = metrics.horizontalAdvance(text) + 4;
    if (!control->icon().isNull())
        needed += control->iconSize().width() + 4;
    // A check box draws its indicator beside the text, which the sum above does not count. Its
    // size hint covers both.
    if (qobject_cast<QCheckBox*>(control))
        needed = control->sizeHint().width();
    QVERIFY2(needed <= control->width(), qPrintable(QStringLiteral("%1 of %2").arg(needed).arg(control->width())));
    QVERIFY2(metrics.height() <= control->height(), qPrintable(QString::number(metrics.height())));
}

void CaptionFitTests::listeningMessagesFitTheIndicator_data()
{
    QTest::addColumn<QString>("message");
    for (const char* message : {
             "À l’écoute",
             "Le micro ne donne aucun son\u00a0: vérifiez qu’il n’est pas coupé.",
             "Aucun micro n’est disponible\u00a0: l’écoute du violon est impossible.",
             "Aucun micro n’est disponible\u00a0: le serveur de son ne répond pas.",
             "Aucun micro n’est disponible\u00a0: la source d’entrée est suspendue.",
             "Aucun micro n’est disponible\u00a0: le bureau n’a pas de source d’entrée par défaut.",
             "Aucun micro n’est disponible\u00a0: le serveur de son a refusé l’enregistrement.",
             "Aucun micro n’est disponible\u00a0: le serveur de son a interrompu l’enregistrement.",
         })
        QTest::newRow(message) << QString::fromUtf8(message);
}

// Wrapped to the indicator's width, every line whole, descenders included.
void CaptionFitTests::listeningMessagesFitTheIndicator()
{
    QFETCH(QString, message);
    QLabel& indicator = *m_windows->screen().LabelEcoute;
    indicator.setText(message);
    // The text wraps, so a longer message costs height, not width: the height is asked for at the
    // width the label really has.
    const int needed = indicator.heightForWidth(indicator.width());
    QVERIFY2(needed <= indicator.height(), qPrintable(QStringLiteral("%1 of %2").arg(needed).arg(indicator.height())));
}

QTEST_MAIN(CaptionFitTests)
#include "caption_fit_tests.moc"
