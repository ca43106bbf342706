#include "U_jouer1.h"
#include "U_une.h"
#include "report_box.h"
#include "silent_audio.h"
#include "window_test_case.h"

#include <QAccessible>
#include <QtTest>

#include <optional>

namespace {

// What a screen reader is told about a control.
struct Spoken {
    QString name;
    QString description;
};

Spoken spokenFor(QWidget* control)
{
    // Qt keeps ownership of the interface it returns, so nothing here deletes it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    return {accessible->text(QAccessible::Name), accessible->text(QAccessible::Description)};
}

// Controls that the user acts on, by what the accessibility tree says of them.
bool isInteractive(QAccessibleInterface* accessible)
{
    switch (accessible->role()) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::Link:
        return true;
    default:
        // Whatever else can take the keyboard focus counts too, so a control with an unlisted role
        // still has to have a name.
        return accessible->state().focusable;
    }
}

// Counts the interactive controls under `accessible` and collects the object
// names of those with no name to be read out.
void walk(QAccessibleInterface* accessible, QStringList& unnamed, int& interactive)
{
    for (int i = 0; i < accessible->childCount(); ++i) {
        QAccessibleInterface* child = accessible->child(i);
        // In a helper, QVERIFY records the failure but returns only from this call of walk(); the
        // callers above it carry on.
        QVERIFY(child);
        if (isInteractive(child)) {
            ++interactive;
            if (child->text(QAccessible::Name).trimmed().isEmpty())
                unnamed << child->object()->objectName();
        }
        // The descent goes on below interactive controls as well as plain containers. The starting
        // interface itself is not counted, only what lies under it.
        walk(child, unnamed, interactive);
    }
}

}  // namespace

class AccessibilityTests : public WindowTestCase {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noInteractiveControlIsUnnamed_data();
    void noInteractiveControlIsUnnamed();
    void controlsSayWhatTheyAreAndHold_data();
    void controlsSayWhatTheyAreAndHold();
    void aidsSayWhatTheyShow_data();
    void aidsSayWhatTheyShow();
    void verdictPictureSaysTheVerdict();

private:
    void openQuatreNotes();
    QPushButton& answerButton(bool right);

    SilentAudio m_audio;
};

void AccessibilityTests::initTestCase()
{
    catchReportsAndLinks();
    QAccessible::setActive(true);
}

void AccessibilityTests::init()
{
    clearCaught();
    m_windows.emplace(ScriptedClock{12 * 3600}, m_audio, QStringLiteral(DATA_FOLDER));
    QVERIFY(m_windows->showMenu());
}

void AccessibilityTests::cleanup()
{
    // The windows go first, so that a failure reported during their destruction is still in the
    // list checked next.
    m_windows.reset();
    QVERIFY2(m_reports.isEmpty(), qPrintable(m_reports.join('\n')));
}

// Four notes, with the reference-note buttons shown: every control is there.
void AccessibilityTests::openQuatreNotes()
{
    // setChecked() leaves a ticked box ticked when a test opens the exercise twice, where a click
    // would toggle it.
    menu().CheckBox2->setChecked(true);
    menu().SpeedButton8->click();
    QVERIFY(QTest::qWaitForWindowActive(&screen()));
}

QPushButton& AccessibilityTests::answerButton(bool right)
{
    const QString note = QString::fromStdString(program().session.NoteLetter).toUpper();
    for (QPushButton* button : {screen().D, screen().A, screen().G, screen().E})
        if ((button->objectName() == note) == right)
            return *button;
    Q_UNREACHABLE();
}

void AccessibilityTests::noInteractiveControlIsUnnamed_data()
{
    QTest::addColumn<bool>("exerciseScreen");
    QTest::newRow("main menu") << false;
    QTest::newRow("exercise screen") << true;
}

void AccessibilityTests::noInteractiveControlIsUnnamed()
{
    QFETCH(bool, exerciseScreen);
    if (exerciseScreen)
        openQuatreNotes();
    // The two window classes need a common type for the conditional operator; casting one to
    // QWidget lets the other convert.
    QWidget& window = exerciseScreen ? static_cast<QWidget&>(screen()) : menu();

    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
    QVERIFY(root);
    QCOMPARE(root->text(QAccessible::Name), window.windowTitle());
    QStringList unnamed;
    int interactive = 0;
    walk(root, unnamed, interactive);
    QVERIFY2(unnamed.isEmpty(), qPrintable("unnamed: " + unnamed.join(' ')));
    // The walk reaches every button and text box of the window that is not
    // hidden ("Précédent" and "Suivant" always are).
    const auto shown = [](const auto& controls) {
        return std::ranges::count_if(controls, [](const QWidget* control) { return !control->isHidden(); });
    };
    // An empty tree would have no unnamed controls either, so the totals must agree for the check
    // above to prove anything.
    QCOMPARE(interactive, shown(window.findChildren<QAbstractButton*>()) + shown(window.findChildren<QTextEdit*>()));
}

// A screen reader says a letter button's note, not its letter, and a counter
// how many as well as what it counts.
void AccessibilityTests::controlsSayWhatTheyAreAndHold_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");

    // clang-format off
    QTest::newRow("D") << "D" << "Ré" << "Répondre Ré (touche d)";
    QTest::newRow("A") << "A" << "La" << "Répondre La (touche a)";
    QTest::newRow("G") << "G" << "Sol" << "Répondre Sol (touche g)";
    QTest::newRow("E") << "E" << "Mi" << "Répondre Mi (touche e)";
    QTest::newRow("tries") << "Label1" << "Essais\u00a0: 1" << "Nombre d’essais";
    QTest::newRow("right answers") << "Label2" << "Bonnes réponses\u00a0: 1" << "Nombre de bonnes réponses";
    QTest::newRow("reference a4") << "Button7" << "La de référence" << "Joue le La de référence";
    QTest::newRow("menu") << "BitBtn1" << "Menu" << "Revient au menu (Alt+M)";
    // clang-format on
}

void AccessibilityTests::controlsSayWhatTheyAreAndHold()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, description);

    openQuatreNotes();
    screen().Button1->click();
    answerButton(true).click();

    // The control column holds an object name, which must exist on the exercise screen: the result
    // of findChild() is used without a check.
    const Spoken spoken = spokenFor(screen().findChild<QWidget*>(control));
    QCOMPARE(spoken.name, name);
    QCOMPARE(spoken.description, description);
}

// The first aid shows a letter, not the note's French name, and the staff
// shows the open string at the violin's pitch, not the note as played.
void AccessibilityTests::aidsSayWhatTheyShow_data()
{
    QTest::addColumn<bool>("onMenu");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("spoken");

    // clang-format off
    QTest::newRow("Afficher note") << true << "CheckBox1" << "Montre la lettre de la note jouée";
    QTest::newRow("Afficher portée") << true << "CheckBox4" << "Montre la corde à vide de la note sur la portée";
    QTest::newRow("letter") << false << "Label3" << "Lettre de la note jouée";
    QTest::newRow("staff") << false << "Image4" << "Corde à vide sur la portée";
    // clang-format on
}

void AccessibilityTests::aidsSayWhatTheyShow()
{
    QFETCH(bool, onMenu);
    QFETCH(QString, control);
    QFETCH(QString, spoken);

    // A picture is named only while it shows one: tick both aids and play.
    menu().CheckBox1->setChecked(true);
    menu().CheckBox4->setChecked(true);
    openQuatreNotes();
    if (!onMenu)
        screen().Button1->click();
    QWidget& window = onMenu ? static_cast<QWidget&>(menu()) : screen();
    const Spoken said = spokenFor(window.findChild<QWidget*>(control));
    QVERIFY2(said.name == spoken || said.description == spoken,
             qPrintable(QStringLiteral("said \"%1\" / \"%2\"").arg(said.name, said.description)));
}

void AccessibilityTests::verdictPictureSaysTheVerdict()
{
    openQuatreNotes();
    QCOMPARE(spokenFor(screen().Image2).name, "");

    screen().Button1->click();
    answerButton(true).click();
    QCOMPARE(spokenFor(screen().Image2).name, "Bonne réponse");

    screen().Button1->click();
    // A wrong answer after a right one shows that the spoken name follows the latest verdict and
    // does not stay at the first.
    answerButton(false).click();
    QCOMPARE(spokenFor(screen().Image2).name, "Mauvaise réponse");

    // A fresh exercise has no verdict yet, seen or spoken.
    screen().BitBtn1->click();
    // The same windows are opened again here, so a verdict left over from the previous exercise
    // would show up in both the picture and its name.
    openQuatreNotes();
    QVERIFY(screen().Image2->pixmap().isNull());
    QCOMPARE(spokenFor(screen().Image2).name, "");
}

QTEST_MAIN(AccessibilityTests)
#include "accessibility_tests.moc"
