#include "U_jouer1.h"
#include "error_report.h"
#include "fonts.h"
#include "silent_audio.h"
#include "test_data.h"
#include "window_test_case.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <optional>

namespace {

QStringList textsOf(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions())
        if (!action->isSeparator())
            texts << action->text();
    return texts;
}

}  // namespace

// The menus that Qt builds for the exercise screen's text box, as the user
// opens them: with the right button, on the text and on its scroll bar.
class TranslationTests : public WindowTestCase {
    Q_OBJECT

private slots:
    void initTestCase();
    void textBoxMenusAreInFrench_data();
    void textBoxMenusAreInFrench();

private:
    SilentAudio m_audio;
    QTemporaryDir m_data;
};

void TranslationTests::initTestCase()
{
    catchReportsAndLinks();
    const QString folder = m_data.path() + '/';
    QVERIFY(fillDataFolder(folder));
    m_windows.emplace(fixedClock("12:00:00"), m_audio, folder);
    QVERIFY(m_windows->showMenu());
    m_windows->menu().SpeedButton1->click();
    QVERIFY(QTest::qWaitForWindowExposed(&m_windows->screen()));
    QCOMPARE(m_reports, QStringList());
}

void TranslationTests::textBoxMenusAreInFrench_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("text") << "text" << QStringList{"Cop&ier\tCtrl+C", "Tout sélectionner\tCtrl+A"};
    QTest::newRow("scroll bar") << "scroll bar"
                                << QStringList{"Défiler jusqu'ici",     "Bord gauche",   "Bord droit",
                                               "Page précédente",       "Page suivante", "Défiler vers la gauche",
                                               "Défiler vers la droite"};
}

void TranslationTests::textBoxMenusAreInFrench()
{
    QFETCH(QString, where);
    QFETCH(QStringList, texts);

    QTextEdit& text = *m_windows->screen().RichEdit1;
    QWidget* target = where == "text" ? text.viewport() : static_cast<QWidget*>(text.horizontalScrollBar());
    QVERIFY(target->isVisible());
    // The scroll bar's menu runs an event loop of its own, the text's does
    // not: either is read, then closed, once it has popped up.
    QStringList shown;
    QTimer reader;
    connect(&reader, &QTimer::timeout, this, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            shown = textsOf(*menu);
            menu->close();
            reader.stop();
        }
    });
    reader.start(10);
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(target, &click);
    QTRY_VERIFY2(!reader.isActive(), "no menu popped up");
    QCOMPARE(shown, texts);
}

QTEST_MAIN(TranslationTests)
#include "translation_tests.moc"
