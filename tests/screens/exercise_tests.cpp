#include "U_jouer1.h"
#include "U_une.h"
#include "exercise_catalogue.h"
#include "placement.h"
#include "report_box.h"
#include "silent_audio.h"
#include "test_data.h"
#include "web_link.h"
#include "window_test_case.h"

#include <QFile>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTime>
#include <QToolTip>
#include <QtTest>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace {

// Pairs each reference button with the base name of its sound file. The "ref" step looks a button
// up by sound, so "ref e4" clicks Button4, and eachReferenceButtonPlaysItsNote() walks the whole
// table.
constexpr std::array<std::pair<const char*, const char*>, 7> ReferenceButtons{{
    {"Button2", "c4"},
    {"Button3", "d4"},
    {"Button4", "e4"},
    {"Button5", "f4"},
    {"Button6", "g4"},
    {"Button7", "a4"},
    {"Button8", "b4"},
}};

int secondsOf(const QString& time)
{
    // Counts from midnight: "12:00:40" gives 12 * 3600 + 40 = 43240. QTime returns 0 for a text it
    // cannot parse, so a mistyped time acts as midnight and raises no error.
    return QTime(0, 0).secsTo(QTime::fromString(time, "hh:mm:ss"));
}

// A JPEG's start and JFIF header, then bytes that are no picture, as a
// file damaged on the disk or cut by a failed copy.
QByteArray corruptJpeg()
{
    QByteArray bytes = QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000");
    // The filler is computed, not random, so the decoder meets the same bytes on each run. The
    // remainder stays between 0 and 250 (41, 114, 187, 9, ...), so no 0xff byte, which starts a
    // JPEG marker, can turn up by chance.
    for (int i = 0; i < 2000; ++i)
        bytes.append(char((i * 73 + 41) % 251));
    return bytes;
}

// Keeps an empty value visible in the snapshot: "letter -" instead of a label with nothing after
// it.
QString orDash(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

}  // namespace

class ExerciseTests : public WindowTestCase {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void scriptLeavesTheScreenAsStated_data();
    void scriptLeavesTheScreenAsStated();
    void wholeExerciseFromTheMenu_data();
    void wholeExerciseFromTheMenu();
    void keyActsOnlyWhileItsButtonIsEnabled_data();
    void keyActsOnlyWhileItsButtonIsEnabled();
    void holdingAKeyGivesOneAnswer();
    void failedVerdictLeavesTheKeysToTheScreenItself();
    void answerPaintsOnlyTheStateItEndsIn();
    void clockThatStandsStillIsReadOnceByAnAnswer();
    void everyWayOfClosingBehavesAsMenu_data();
    void everyWayOfClosingBehavesAsMenu();
    void playingAsksForTheSoundBeforeAnyAidIsShown();
    void eachReferenceButtonPlaysItsNote();
    void playerNoticeRearmsIt();
    void logoOpensTheMakersSiteAndKeepsTheFocus();
    void controlIsLaidOut_data();
    void controlIsLaidOut();
    void onlyTheTextBoxFollowsTheWindowsSize();
    void controlsLookAsLaidOut();
    void theFocusedButtonAloneWearsAFrame();
    void answerButtonsShowTheirHintsEvenWhileDisabled();
    void windowIsCentredOnceThenStaysWhereLeft();

private:
    QString folder() const { return m_windows->program.DataFolder; }

    void run(const QString& script);
    void open(int type);
    void typeKey(const QString& key);
    QPushButton& answerButton(QChar letter);
    QString letterFor(bool right);
    QString snapshot();
    QString enabledAnswerButtons();
    QString focusName();

    // m_windows is inherited, so on its own it would be destroyed after these two members. It is
    // handed both the audio object and the folder's path, which is why cleanup() empties it while
    // they still exist.
    SilentAudio m_audio;
    std::optional<QTemporaryDir> m_data;
};

void ExerciseTests::initTestCase()
{
    // Done once for the whole run. What is caught piles up in m_reports and m_openedSites until
    // clearCaught() empties them.
    catchReportsAndLinks();
}

void ExerciseTests::init()
{
    clearCaught();
    m_audio.events.clear();
    // A test may leave a callback here that refers to its own local variables, as
    // playingAsksForTheSoundBeforeAnyAidIsShown() does. It must be gone before another sound can
    // start.
    m_audio.whenStarted = {};
    m_data.emplace();
    QVERIFY(m_data->isValid());
    // The order matters: the folder must exist before its path is passed on, and folder() reads
    // the path back from the program, so the files can be copied in only once the windows are
    // built. The slash at the end lets file names be appended directly.
    m_windows.emplace(ScriptedClock{secondsOf("12:00:00")}, m_audio, m_data->path() + '/');
    QVERIFY(fillDataFolder(folder()));
    QVERIFY(m_windows->showMenu());
}

void ExerciseTests::cleanup()
{
    // The program goes before its data folder. Resetting again is harmless for a test that has
    // already ended the program itself.
    m_windows.reset();
    m_data.reset();
}

// Runs the steps of a script such as "tick note; open 2; play; answer right".
void ExerciseTests::run(const QString& script)
{
    // clang-format off
    const std::array<std::pair<const char*, QCheckBox* Ui_TF_une::*>, 4> aids{{
        {"note",       &Ui_TF_une::CheckBox1},
        {"instrument", &Ui_TF_une::CheckBox2},
        {"colour",     &Ui_TF_une::CheckBox3},
        {"staff",      &Ui_TF_une::CheckBox4},
    }};
    // clang-format on
    for (const QString& step : script.split(';', Qt::SkipEmptyParts)) {
        // The trim removes the blank after each semicolon; without it " play" would split into an
        // empty verb and "play", and be refused as an unknown step.
        const QStringList words = step.trimmed().split(' ');
        // The verbs act through the controls where a user could: "play" and "answer" click, "key"
        // types. "answer right" picks the note's own letter, and any other word after "answer"
        // picks a wrong one.
        const QString& verb = words[0];
        // value(1) yields an empty string for steps without an argument, such as "play", where
        // words[1] would be out of range.
        const QString argument = words.value(1);
        if (verb == "open")
            open(argument.toInt());
        else if (verb == "close")
            screen().close();
        else if (verb == "menu")
            click(*screen().BitBtn1);
        else if (verb == "play")
            click(*screen().Button1);
        else if (verb == "answer")
            click(answerButton(letterFor(argument == "right")[0]));
        else if (verb == "key")
            typeKey(argument == "space" ? " " : argument);
        else if (verb == "ref") {
            // Looks the button up by its sound. Reference buttons can be clicked by a user only
            // when they are shown, so scripts tick "instrument" before the opening.
            for (const auto& [button, sound] : ReferenceButtons)
                if (argument == sound)
                    click(*screen().findChild<QPushButton*>(button));
        } else if (verb == "focus")
            (argument == "screen" ? &screen() : screen().findChild<QWidget*>(argument))->setFocus();
        else if (verb == "remove")
            QVERIFY(QFile::remove(folder() + argument));
        else if (verb == "corrupt")
            QVERIFY(writeFile(folder() + argument, corruptJpeg()));
        else if (verb == "clock")
            program().clock = ScriptedClock{secondsOf(argument)};
        else if (verb == "tick" || verb == "untick") {
            // Sets the state instead of clicking, so "tick note" leaves the box ticked whatever it
            // was before.
            for (const auto& [aid, checkBox] : aids)
                if (argument == aid)
                    (menu().*checkBox)->setChecked(verb == "tick");
        } else
            QFAIL(qPrintable("unknown step " + step));
        // QVERIFY and QFAIL return only from the function they stand in, so a failure inside
        // open() would otherwise let the script go on. The check ends it at the first failed step.
        if (QTest::currentTestFailed())
            return;
    }
}

void ExerciseTests::open(int type)
{
    QToolButton* button = menu().*MenuButtonOfType[type];
    // click() does nothing on a disabled button. Enabling it first lets a script open any type
    // without going through whatever else makes the menu offer it.
    button->setEnabled(true);
    button->click();
    QVERIFY(screen().isVisible());
    // Keys typed later go to the active window's focused control, so the opening is complete only
    // when the screen is active.
    QVERIFY(QTest::qWaitForWindowActive(&screen()));
}

// Types through the window system, which hands the key to the focused control.
void ExerciseTests::typeKey(const QString& key)
{
    // Only the first character is sent. That suits letters as well as control characters such as
    // "\x1b" for Escape and "\r" for Enter.
    QTest::keyClick(screen().windowHandle(), key.toLatin1()[0]);
}

QPushButton& ExerciseTests::answerButton(QChar letter)
{
    // The answer buttons are named by capital letters, so 'a' and 'A' both find the button A. The
    // result is dereferenced unchecked: the letter must be one of A to G.
    return *screen().findChild<QPushButton*>(QString(letter.toUpper()));
}

// The note's letter, or an enabled answer button's other letter.
QString ExerciseTests::letterFor(bool right)
{
    // Must be asked before the answer is given, because a completed answer draws the next note and
    // changes this letter.
    const QString note = QString::fromStdString(program().session.NoteLetter);
    if (right)
        return note;
    // Takes the first enabled letter in this order that is not the note's. After "open 2; play"
    // the note is d, so d is skipped and a is returned; in type 6 the note is a and d is returned.
    // With no such button the result is empty.
    for (QChar letter : QStringLiteral("dage"))
        if (letter != note && answerButton(letter).isEnabled())
            return letter;
    return {};
}

QString ExerciseTests::enabledAnswerButtons()
{
    QString enabled;
    // The fixed order gives the texts that the tests compare: "DA" in types 2 to 5, "DAG" in 6 to
    // 9, "DAGE" in 10. F, C and B are included so that one enabled by mistake shows up.
    for (QChar letter : QStringLiteral("DAGEFCB"))
        if (answerButton(letter).isEnabled())
            enabled += letter;
    return orDash(enabled);
}

QString ExerciseTests::focusName()
{
    // This is the control that the window remembers as focused, which it keeps while hidden. The
    // focus can therefore be checked after a closing, unlike QApplication::focusWidget(), which
    // needs an active window.
    const QWidget* focused = screen().focusWidget();
    return focused == &screen() ? QStringLiteral("screen") : focused ? focused->objectName() : "-";
}

// What the user can see of the screen, and what the session and the player hold.
QString ExerciseTests::snapshot()
{
    TF_jouer1& s = screen();
    const PracticeSession& session = program().session;
    // The player's file name starts with the data folder, whose path differs on each run; cutting
    // it off leaves a stable "d1.wav".
    const QString player = s.MediaPlayer2.isOpen() ? s.MediaPlayer2.FileName.mid(folder().size()) : "-";
    // The order and wording of these parts are what the expected texts repeat, so a change here
    // means a change in each of them. Labels and counts are separate because they can differ: a
    // verdict picture that fails to load leaves the labels at 0/0 while the session already counts
    // 1/1.
    const QStringList parts{
        "labels " + s.Label1->text() + '/' + s.Label2->text(),
        "counts " + QString::number(session.TryCount) + '/' + QString::number(session.RightCount),
        "verdict " + pictureIn(*s.Image2),
        "play " + QString(s.Button1->isEnabled() ? "on" : "off"),
        "answers " + enabledAnswerButtons(),
        "focus " + focusName(),
        "letter " + orDash(s.Label3->text()),
        "colour " + pictureIn(*s.Image3),
        "staff " + pictureIn(*s.Image4),
        "picture " + pictureIn(*s.Image1),
        "text " + orDash(s.RichEdit1->toPlainText().trimmed()),
        "refs " + QString(s.Button7->isVisible() ? "on" : "off"),
        "note " + orDash(QString::fromStdString(session.NoteName)),
        "player " + orDash(player),
        "sounds " + QString::number(m_audio.count(SilentAudio::Event::Start)),
    };
    return parts.join(", ");
}

// The clock starts at 12:00:00, so the first note of an opening is the one of
// the tens digit 0: d1 in types 2 to 5, a1 in 6, g1 in 9, e1 in 10.
void ExerciseTests::scriptLeavesTheScreenAsStated_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("message");  // %1 stands for the data folder

    // A row without a message expects that nothing was reported. Message texts go through UTF-8 so
    // that they can hold accented letters.
    const auto row = [](const char* name, const char* script, const char* expected, const char* message = "") {
        QTest::newRow(name) << QString(script) << QString(expected) << QString::fromUtf8(message);
    };
    // Openings
    row("type 1 shows its page with nothing to play", "open 1",
        "labels 0/0, counts 0/0, verdict -, play off, answers -, focus RichEdit1, letter -, colour -, staff -, picture intro.bmp, text intro, refs off, note -, player -, sounds 0");
    row("type 2 draws its note and opens its sound", "open 2",
        "labels 0/0, counts 0/0, verdict -, play on, answers -, focus Button1, letter -, colour -, staff -, picture lare.bmp, text lare, refs off, note d1, player d1.wav, sounds 0");
    row("type 5", "open 5",
        "labels 0/0, counts 0/0, verdict -, play on, answers -, focus Button1, letter -, colour -, staff -, picture lare.bmp, text lare, refs off, note d1, player d1.wav, sounds 0");
    row("type 6", "open 6",
        "labels 0/0, counts 0/0, verdict -, play on, answers -, focus Button1, letter -, colour -, staff -, picture laresol.bmp, text laresol, refs off, note a1, player a1.wav, sounds 0");
    row("type 9", "open 9",
        "labels 0/0, counts 0/0, verdict -, play on, answers -, focus Button1, letter -, colour -, staff -, picture laresol.bmp, text laresol, refs off, note g1, player g1.wav, sounds 0");
    row("type 10", "open 10",
        "labels 0/0, counts 0/0, verdict -, play on, answers -, focus Button1, letter -, colour -, staff -, picture laresolmi.bmp, text laresolmi, refs off, note e1, player e1.wav, sounds 0");
    row("type 11 at first loads and draws nothing", "open 11",
        "labels 0/0, counts 0/0, verdict -, play on, answers -, focus Button1, letter -, colour -, staff -, picture -, text -, refs off, note -, player -, sounds 0");
    // Type 11 loads and draws nothing of its own, so all that type 10 left behind is still there:
    // picture, text, note e1 and its open sound.
    row("type 11 keeps the last exercise's picture, text and note", "open 10; close; open 11",
        "labels 0/0, counts 0/0, verdict -, play on, answers -, focus Button1, letter -, colour -, staff -, picture laresolmi.bmp, text laresolmi, refs off, note e1, player e1.wav, sounds 0");
    row("type 11 plays the last note drawn and enables no answer", "open 10; close; open 11; play",
        "labels 0/0, counts 0/0, verdict -, play on, answers -, focus Button1, letter -, colour -, staff -, picture laresolmi.bmp, text laresolmi, refs off, note e1, player e1.wav, sounds 1");
    row("reference row shows when ticked at the opening", "tick instrument; open 2",
        "labels 0/0, counts 0/0, verdict -, play on, answers -, focus Button1, letter -, colour -, staff -, picture lare.bmp, text lare, refs on, note d1, player d1.wav, sounds 0");
    row("reference row goes with the box unticked", "tick instrument; open 2; close; untick instrument; open 2",
        "labels 0/0, counts 0/0, verdict -, play on, answers -, focus Button1, letter -, colour -, staff -, picture lare.bmp, text lare, refs off, note d1, player d1.wav, sounds 0");

    // Reopenings reset the counters, the verdict and the letter
    row("reopening resets, keeps colour when ticked and staff always",
        "tick note; tick colour; tick staff; open 2; play; answer right; close; clock 12:00:40; open 2",
        "labels 0/0, counts 0/0, verdict -, play on, answers -, focus Button1, letter -, colour dc.jpg, staff d.jpg, picture lare.bmp, text lare, refs off, note a2, player a2.wav, sounds 1");
    // Two rules in one row. Colour is cleared at the opening when its box is unticked, while the
    // staff stays until the next press of play: d.jpg belongs to the old d1, although 12:00:40,
    // with tens digit 4, has drawn g2.
    row("reopening clears colour when unticked, keeps staff anyway",
        "tick colour; tick staff; open 2; play; close; untick colour; untick staff; clock 12:00:40; open 6",
        "labels 0/0, counts 0/0, verdict -, play on, answers -, focus Button1, letter -, colour -, staff d.jpg, picture laresol.bmp, text laresol, refs off, note g2, player g2.wav, sounds 1");
    // The answer drew a1, but a drawn note's sound is not opened before it is played or an
    // exercise opens. The player therefore still holds d1.wav, and type 1 opens no sound to
    // replace it.
    row("type 1 after an answer resets and keeps the note", "open 2; play; answer wrong; close; open 1",
        "labels 0/0, counts 0/0, verdict -, play off, answers -, focus RichEdit1, letter -, colour -, staff -, picture intro.bmp, text intro, refs off, note a1, player d1.wav, sounds 1");

    // Focus at the opening
    row("menu in type 1 leaves the focus on menu for type 1", "open 1; menu; open 1",
        "labels 0/0, counts 0/0, verdict -, play off, answers -, focus BitBtn1, letter -, colour -, staff -, picture intro.bmp, text intro, refs off, note -, player -, sounds 0");
    row("menu in type 1 leaves no focus on menu for type 2", "open 1; menu; open 2",
        "labels 0/0, counts 0/0, verdict -, play on, answers -, focus Button1, letter -, colour -, staff -, picture lare.bmp, text lare, refs off, note d1, player d1.wav, sounds 0");
    // Compare the row for menu: clicking it moves the focus to BitBtn1, whereas the close box
    // touches no control and the text box keeps the focus.
    row("close box in type 1 keeps the text box", "open 1; close; open 1",
        "labels 0/0, counts 0/0, verdict -, play off, answers -, focus RichEdit1, letter -, colour -, staff -, picture intro.bmp, text intro, refs off, note -, player -, sounds 0");
    row("the text box in type 1 leaves no focus on itself for type 10", "open 1; focus RichEdit1; close; open 10",
        "labels 0/0, counts 0/0, verdict -, play on, answers -, focus Button1, letter -, colour -, staff -, picture laresolmi.bmp, text laresolmi, refs off, note e1, player e1.wav, sounds 0");
    row("a type 2 closing hands the focus to play", "open 2; focus RichEdit1; close; open 2",
        "labels 0/0, counts 0/0, verdict -, play on, answers -, focus Button1, letter -, colour -, staff -, picture lare.bmp, text lare, refs off, note d1, player d1.wav, sounds 0");
    // In type 1 play is disabled and cannot take the focus back, so Button2 keeps it through
    // closing and reopening. The player likewise still holds c4.wav.
    row("a reference note keeps its focus into the method page", "tick instrument; open 1; ref c4; close; open 1",
        "labels 0/0, counts 0/0, verdict -, play off, answers -, focus Button2, letter -, colour -, staff -, picture intro.bmp, text intro, refs on, note -, player c4.wav, sounds 1");
    row("a reference note leaves no focus on itself for type 2", "tick instrument; open 1; ref c4; close; open 2",
        "labels 0/0, counts 0/0, verdict -, play on, answers -, focus Button1, letter -, colour -, staff -, picture lare.bmp, text lare, refs on, note d1, player d1.wav, sounds 1");
    // The focused Button2 is hidden when the screen reopens without the instrument aid, so the
    // focus has to move; play comes first in the tab order.
    row("a hidden reference note gives the focus to the first in tab order",
        "tick instrument; open 1; ref c4; close; untick instrument; open 2",
        "labels 0/0, counts 0/0, verdict -, play on, answers -, focus Button1, letter -, colour -, staff -, picture lare.bmp, text lare, refs off, note d1, player d1.wav, sounds 1");

    // Playing and the aids
    row("play enables D and A in types 2 to 5", "open 3; play",
        "labels 0/0, counts 0/0, verdict -, play on, answers DA, focus Button1, letter -, colour -, staff -, picture lare.bmp, text lare, refs off, note d1, player d1.wav, sounds 1");
    row("play enables D, A and G in types 6 to 9", "open 8; play",
        "labels 0/0, counts 0/0, verdict -, play on, answers DAG, focus Button1, letter -, colour -, staff -, picture laresol.bmp, text laresol, refs off, note g1, player g1.wav, sounds 1");
    row("play enables all four in type 10", "open 10; play",
        "labels 0/0, counts 0/0, verdict -, play on, answers DAGE, focus Button1, letter -, colour -, staff -, picture laresolmi.bmp, text laresolmi, refs off, note e1, player e1.wav, sounds 1");
    row("playing twice plays again and changes nothing else", "open 9; play; play",
        "labels 0/0, counts 0/0, verdict -, play on, answers DAG, focus Button1, letter -, colour -, staff -, picture laresol.bmp, text laresol, refs off, note g1, player g1.wav, sounds 2");
    row("the letter alone", "tick note; open 2; play",
        "labels 0/0, counts 0/0, verdict -, play on, answers DA, focus Button1, letter d, colour -, staff -, picture lare.bmp, text lare, refs off, note d1, player d1.wav, sounds 1");
    // The aids show the note just answered, a, while the session already holds the next one, d1.
    // That note's own aids wait for the next press of play.
    row("all aids stay on the answered note", "tick note; tick colour; tick staff; open 6; play; answer right",
        "labels 1/1, counts 1/1, verdict v.bmp, play on, answers -, focus Button1, letter a, colour ac.jpg, staff a.jpg, picture laresol.bmp, text laresol, refs off, note d1, player a1.wav, sounds 1");
    // The second opening leaves the staff alone, and it is the second press that clears it. Colour
    // is still ticked and is shown again.
    row("unticked aids are cleared at the press",
        "tick colour; tick staff; open 2; play; close; untick staff; open 2; play",
        "labels 0/0, counts 0/0, verdict -, play on, answers DA, focus Button1, letter -, colour dc.jpg, staff -, picture lare.bmp, text lare, refs off, note d1, player d1.wav, sounds 2");

    // Answers
    row("a right then a wrong answer", "open 2; play; answer right; play; answer wrong",
        "labels 2/1, counts 2/1, verdict r.bmp, play on, answers -, focus Button1, letter -, colour -, staff -, picture lare.bmp, text lare, refs off, note d1, player a1.wav, sounds 2");
    // After an answer the buttons stay disabled until the next play, so the keys d and a change
    // nothing: the counts remain 1/1 and the note remains a1.
    row("answering unplayed does nothing", "open 2; play; answer right; key d; key a",
        "labels 1/1, counts 1/1, verdict v.bmp, play on, answers -, focus Button1, letter -, colour -, staff -, picture lare.bmp, text lare, refs off, note a1, player d1.wav, sounds 1");

    // Reference notes
    row("a reference note hands the focus back to play", "tick instrument; open 2; ref e4",
        "labels 0/0, counts 0/0, verdict -, play on, answers -, focus Button1, letter -, colour -, staff -, picture lare.bmp, text lare, refs on, note d1, player e4.wav, sounds 1");
    // The player now holds a4.wav, but the note to be guessed is still d1 and D and A still accept
    // an answer.
    row("a reference note keeps the answer open", "tick instrument; open 2; play; ref a4",
        "labels 0/0, counts 0/0, verdict -, play on, answers DA, focus Button1, letter -, colour -, staff -, picture lare.bmp, text lare, refs on, note d1, player a4.wav, sounds 2");
    row("a reference note in type 1 keeps its focus", "tick instrument; open 1; ref b4",
        "labels 0/0, counts 0/0, verdict -, play off, answers -, focus Button8, letter -, colour -, staff -, picture intro.bmp, text intro, refs on, note -, player b4.wav, sounds 1");

    // Failures: one message, and the steps before it done
    row("missing note sound at the opening", "remove d1.wav; open 2",
        "labels 0/0, counts 0/0, verdict -, play on, answers -, focus Button1, letter -, colour -, staff -, picture -, text -, refs off, note d1, player -, sounds 0",
        "Le fichier son %1d1.wav est introuvable.");
    // The sound is opened before the picture and text are loaded. When that fails, neither is
    // replaced, so those of type 6 remain although type 2 is open.
    row("missing note sound keeps the last exercise's picture", "open 6; close; remove d1.wav; open 2",
        "labels 0/0, counts 0/0, verdict -, play on, answers -, focus Button1, letter -, colour -, staff -, picture laresol.bmp, text laresol, refs off, note d1, player -, sounds 0",
        "Le fichier son %1d1.wav est introuvable.");
    // An opening goes through sound, picture and text in that order and stops at the first
    // failure. Here the sound is open and the text is not loaded; in the next row the picture is
    // loaded as well.
    row("missing exercise picture leaves the text unloaded", "remove lare.bmp; open 2",
        "labels 0/0, counts 0/0, verdict -, play on, answers -, focus Button1, letter -, colour -, staff -, picture -, text -, refs off, note d1, player d1.wav, sounds 0",
        "Impossible d'ouvrir le fichier %1lare.bmp.");
    row("missing exercise text", "remove lare.rtf; open 2",
        "labels 0/0, counts 0/0, verdict -, play on, answers -, focus Button1, letter -, colour -, staff -, picture lare.bmp, text -, refs off, note d1, player d1.wav, sounds 0",
        "Impossible d'ouvrir le fichier %1lare.rtf.");
    row("missing type 1 picture", "remove intro.bmp; open 1",
        "labels 0/0, counts 0/0, verdict -, play off, answers -, focus RichEdit1, letter -, colour -, staff -, picture -, text -, refs off, note -, player -, sounds 0",
        "Impossible d'ouvrir le fichier %1intro.bmp.");
    // The sound is opened afresh at the press, so a file removed after the opening is noticed. A
    // press that fails starts nothing and enables no answer.
    row("missing note sound at play", "open 2; remove d1.wav; play",
        "labels 0/0, counts 0/0, verdict -, play on, answers -, focus Button1, letter -, colour -, staff -, picture lare.bmp, text lare, refs off, note d1, player -, sounds 0",
        "Le fichier son %1d1.wav est introuvable.");
    // No note has been drawn, so its name is empty and the path is the folder followed by ".wav"
    // alone.
    row("type 11 before any draw asks for the folder's .wav", "open 11; play",
        "labels 0/0, counts 0/0, verdict -, play on, answers -, focus Button1, letter -, colour -, staff -, picture -, text -, refs off, note -, player -, sounds 0",
        "Le fichier son %1.wav est introuvable.");
    // A failing aid does not hold up the rest: the letter, the staff and the answer buttons still
    // come, and the colour alone stays empty.
    row("missing colour picture: the staff still shows, the note can be answered",
        "tick note; tick colour; tick staff; open 2; remove dc.jpg; play",
        "labels 0/0, counts 0/0, verdict -, play on, answers DA, focus Button1, letter d, colour -, staff d.jpg, picture lare.bmp, text lare, refs off, note d1, player d1.wav, sounds 1",
        "Impossible d'ouvrir le fichier %1dc.jpg.");
    // The file is damaged after the opening and still causes the error, because the aid pictures
    // are read at the press of play.
    row("corrupt colour picture: the note can be answered", "tick colour; open 2; corrupt dc.jpg; play",
        "labels 0/0, counts 0/0, verdict -, play on, answers DA, focus Button1, letter -, colour -, staff -, picture lare.bmp, text lare, refs off, note d1, player d1.wav, sounds 1",
        "Erreur JPEG #51.");
    // The note is a1, so g is a wrong answer: one try, none right. It is judged as usual despite
    // the failed staff picture, and the next note, g1, is drawn.
    row("corrupt staff picture: the note can be answered", "tick staff; open 6; corrupt a.jpg; play; key g",
        "labels 1/0, counts 1/0, verdict r.bmp, play on, answers -, focus Button1, letter -, colour -, staff -, picture laresol.bmp, text laresol, refs off, note g1, player a1.wav, sounds 1",
        "Erreur JPEG #51.");
    row("missing staff picture", "tick staff; open 2; remove d.jpg; play",
        "labels 0/0, counts 0/0, verdict -, play on, answers DA, focus Button1, letter -, colour -, staff -, picture lare.bmp, text lare, refs off, note d1, player d1.wav, sounds 1",
        "Impossible d'ouvrir le fichier %1d.jpg.");
    // The session counts the answer before the verdict picture is loaded, and all that follows is
    // skipped: the labels stay 0/0, no new note is drawn and play is not enabled again. With play
    // disabled, the focus falls to the screen itself.
    row("missing right verdict", "open 2; remove v.bmp; play; answer right",
        "labels 0/0, counts 1/1, verdict -, play off, answers -, focus screen, letter -, colour -, staff -, picture lare.bmp, text lare, refs off, note d1, player d1.wav, sounds 1",
        "Impossible d'ouvrir le fichier %1v.bmp.");
    // The wrong letter chosen for a1 is d. D and A are already disabled when the picture fails and
    // G is not yet, so G can still answer.
    row("missing wrong verdict leaves G able to answer", "open 6; remove r.bmp; play; answer wrong",
        "labels 0/0, counts 1/0, verdict -, play off, answers G, focus screen, letter -, colour -, staff -, picture laresol.bmp, text laresol, refs off, note a1, player a1.wav, sounds 1",
        "Impossible d'ouvrir le fichier %1r.bmp.");
    // The focus is handed back to play only after the sound has started, so a failure leaves it on
    // the button clicked.
    row("missing reference sound keeps the focus on its button", "tick instrument; open 2; remove c4.wav; ref c4",
        "labels 0/0, counts 0/0, verdict -, play on, answers -, focus Button2, letter -, colour -, staff -, picture lare.bmp, text lare, refs on, note d1, player -, sounds 0",
        "Le fichier son %1c4.wav est introuvable.");
}

void ExerciseTests::scriptLeavesTheScreenAsStated()
{
    QFETCH(QString, script);
    QFETCH(QString, expected);
    QFETCH(QString, message);

    run(script);
    QCOMPARE(snapshot(), expected);
    // Compares the whole list, so a second message fails the row as much as a wrong one. arg()
    // puts the folder in place of %1, as in "%1d1.wav".
    QCOMPARE(m_reports, message.isEmpty() ? QStringList() : QStringList{message.arg(folder())});
    // A failure must not close the screen, so this holds for the error rows too. It also means
    // that a script in this table has to end with the screen open.
    QVERIFY(screen().isVisible());
    QVERIFY(!screen().SB_retour->isVisible());
    QVERIFY(!screen().SB_suite->isVisible());
    QVERIFY(screen().Imagesite->isVisible());
}

void ExerciseTests::wholeExerciseFromTheMenu_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("byKey");
    // Type 1 has nothing to play and type 11 enables no answer, which leaves nine types, each run
    // once with the mouse and once with the keyboard: 18 rows.
    for (int type = 2; type <= 10; ++type) {
        QTest::addRow("type %d by button", type) << type << false;
        QTest::addRow("type %d by key", type) << type << true;
    }
}

// Twenty notes, each played, answered right twice in three, and checked
// against the engine fed the same clock.
void ExerciseTests::wholeExerciseFromTheMenu()
{
    QFETCH(int, type);
    QFETCH(bool, byKey);

    // Each type starts at a time of its own, so they do not all run through the same draws: type 2
    // starts at 09:41:14 and type 10 at 09:42:10.
    const int start = secondsOf("09:41:00") + 7 * type;
    program().clock = ScriptedClock{start};
    // A second clock with the same start feeds the session that the test keeps for comparison. The
    // two agree only while the program reads its clock exactly as often as the test reads this
    // one, so an additional reading in the program shows up as a different note.
    ScriptedClock clock{start};
    PracticeSession expected;
    expected.ExerciseType = type;
    expected.StartExercise();
    expected.DrawFirstNote(clock());

    open(type);
    const PracticeSession& session = program().session;
    QCOMPARE(session.NoteName, expected.NoteName);
    // The engine's list is put in capitals to match enabledAnswerButtons(). The comparison
    // includes the order, so both must list the letters alike.
    const QString answers = QString::fromLatin1(ExerciseInfoFor(type).AnswerButtons).toUpper();
    TF_jouer1& s = screen();

    for (int note = 1; note <= 20; ++note) {
        if (byKey)
            typeKey(" ");
        else
            click(*s.Button1);
        // Exactly one sound per note: nothing is played by the opening or by an answer.
        QCOMPARE(m_audio.count(SilentAudio::Event::Start), note);
        QCOMPARE(s.MediaPlayer2.FileName, folder() + QString::fromStdString(expected.NoteName) + ".wav");
        QCOMPARE(enabledAnswerButtons(), answers);
        QCOMPARE(focusName(), "Button1");

        // Notes 3, 6, 9, 12, 15 and 18 are answered wrong, so the run ends with 20 tries and 14
        // right.
        const bool right = note % 3 != 0;
        // Fetched after the play, when the answer buttons are enabled, and before the answer,
        // which replaces the note.
        const QString letter = letterFor(right);
        if (byKey)
            typeKey(letter);
        else
            click(answerButton(letter[0]));

        // The answer reads the clock once; its draw sees the clock run on
        // from that reading.
        const ClockText reading = clock();
        // Same order as in the program: the answer is judged against the current note, and only
        // then is that note replaced.
        expected.JudgeAnswer(letter.toStdString());
        // The draw gets a clock of its own, started at the reading. The polling it may do there
        // does not advance the test's clock, which has to stay level with the program's for the
        // next answer.
        expected.DrawNextNote(letter.toStdString(), reading, ScriptedClock{secondsOf(QString::fromStdString(reading))});
        QCOMPARE(s.Label1->text(), QString::number(note));
        QCOMPARE(s.Label2->text(), QString::number(expected.RightCount));
        QCOMPARE(pictureIn(*s.Image2), right ? "v.bmp" : "r.bmp");
        QCOMPARE(enabledAnswerButtons(), "-");
        QVERIFY(s.Button1->isEnabled());
        QCOMPARE(focusName(), "Button1");
        // Comparing the next note each time pins a difference to the answer where it arises,
        // before it can spread to the notes after it.
        QCOMPARE(session.NoteName, expected.NoteName);
    }
    QCOMPARE(m_reports, QStringList());
}

void ExerciseTests::keyActsOnlyWhileItsButtonIsEnabled_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("outcome");

    // The script prepares the screen, one key is typed, and the outcome is one of four words:
    // plays, answers, closes or nothing.
    const auto row = [](const char* name, const char* script, const char* key, const char* outcome) {
        QTest::newRow(name) << QString(script) << QString(key) << QString(outcome);
    };
    // clang-format off
    row("space before playing plays",         "open 2",                       " ", "plays");
    // Before the first play the answer buttons are disabled, and so are their keys.
    row("a before playing",                   "open 2",                       "a", "nothing");
    row("d before playing",                   "open 10",                      "d", "nothing");
    row("a after playing answers",            "open 2; play",                 "a", "answers");
    row("d after playing answers",            "open 4; play",                 "d", "answers");
    // G is not among the answers of types 2 to 5, so it stays disabled after the play as well. The
    // same goes for e in all types here but 10.
    row("g in types 2 to 5",                  "open 5; play",                 "g", "nothing");
    row("e in types 2 to 5",                  "open 3; play",                 "e", "nothing");
    row("g in types 6 to 9 answers",          "open 7; play",                 "g", "answers");
    row("e in types 6 to 9",                  "open 9; play",                 "e", "nothing");
    row("e in type 10 answers",               "open 10; play",                "e", "answers");
    // Case matters for the answer letters: a answers, A does not. The key m differs, as M closes
    // the screen too.
    row("upper-case A",                       "open 2; play",                 "A", "nothing");
    row("upper-case D",                       "open 10; play",                "D", "nothing");
    row("q",                                  "open 2; play",                 "q", "nothing");
    row("space again plays again",            "open 2; play",                 " ", "plays");
    row("space on the screen itself plays",   "open 2; focus screen",         " ", "plays");
    row("g on the screen itself answers",     "open 6; play; focus screen",   "g", "answers");
    row("a on the screen before playing",     "open 6; focus screen",         "a", "nothing");
    row("space on the screen in type 1",      "open 1; focus screen",         " ", "nothing");
    // The text box passes the answer letters and space on to the exercise, so clicking into the
    // text does not cost the user the keyboard. They remain bound to the enabled state of their
    // buttons, as the next rows show.
    row("a in the text box answers",          "open 2; play; focus RichEdit1", "a", "answers");
    row("space in the text box plays",        "open 2; focus RichEdit1",      " ", "plays");
    row("d in the text box before playing",   "open 2; focus RichEdit1",      "d", "nothing");
    row("g in the text box in types 2 to 5",  "open 4; play; focus RichEdit1", "g", "nothing");
    row("e in the text box in type 10 answers", "open 10; play; focus RichEdit1", "e", "answers");
    row("space in the text box in type 1",    "open 1; focus RichEdit1",      " ", "nothing");
    row("Escape on the play button closes",   "open 2",                       "\x1b", "closes");
    row("Escape in the text box closes",      "open 2; play; focus RichEdit1", "\x1b", "closes");
    row("Escape on an answer button closes",  "open 2; play; focus D",        "\x1b", "closes");
    row("Escape on the method page closes",   "open 1",                       "\x1b", "closes");
    // With a reference button focused the answer letters do nothing, even though A is enabled; m,
    // below, still closes the screen from there.
    row("a on a reference button",            "tick instrument; open 2; play; focus Button7", "a", "nothing");
    row("m on the play button closes",        "open 2",                       "m", "closes");
    row("M on the screen itself closes",      "open 2; focus screen",         "M", "closes");
    row("m on a reference button closes",     "tick instrument; open 1; focus Button3", "m", "closes");
    // The one place where m does not close: the text box handles Escape and the answer keys but
    // leaves m without effect.
    row("m in the text box",                  "open 1",                       "m", "nothing");
    // Enter presses whichever button has the focus, so the same key plays, answers or closes in
    // these three rows.
    row("Enter presses the play button",      "open 2",                       "\r", "plays");
    row("Enter presses the answer button",    "open 2; play; focus D",        "\r", "answers");
    row("Enter presses menu",                 "open 2; focus BitBtn1",        "\r", "closes");
    // clang-format on
}

void ExerciseTests::keyActsOnlyWhileItsButtonIsEnabled()
{
    QFETCH(QString, script);
    QFETCH(QString, key);
    QFETCH(QString, outcome);

    run(script);
    const PracticeSession& session = program().session;
    // A copy, because session is a reference and an answer moves it on to the next note; the check
    // at the end needs the letter that was asked for.
    const std::string noteLetter = session.NoteLetter;
    // The script may have played already, so a play is recognised by an increase: with "open 2;
    // play" the count goes from 1 to 2.
    const int sounds = m_audio.count(SilentAudio::Event::Start);
    typeKey(key);

    // clang-format off
    const QString seen = !screen().isVisible()           ? "closes"
                       : session.TryCount == 1           ? "answers"
                       // clang-format on
                       : m_audio.count(SilentAudio::Event::Start) > sounds ? "plays"
                                                                           : "nothing";
    // The outcome was sought in order: closed, answered, played. No script in this table gives an
    // answer, so a try count of 1 can only come from the key.
    QCOMPARE(seen, outcome);
    // Enter is no letter and is left out, since it answers with the focused button. With the note
    // d1, the key a must count as wrong (0) and d as right (1).
    if (outcome == "answers" && key[0].isLetter())
        QCOMPARE(session.RightCount, key.toStdString() == noteLetter ? 1 : 0);
    QCOMPARE(m_reports, QStringList());
}

void ExerciseTests::holdingAKeyGivesOneAnswer()
{
    run("open 2; play");
    // The first press goes through the window system and gives the answer; what follows imitates
    // the keyboard's repeat while the key is held.
    QTest::keyPress(screen().windowHandle(), Qt::Key_A);
    for (int repeat = 0; repeat < 5; ++repeat) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a", true);
        // keyPress() cannot mark an event as auto-repeat, so the repeats are built by hand with
        // the last argument true. The focused control is asked for anew each time because the
        // answer moves the focus.
        QApplication::sendEvent(screen().focusWidget(), &press);
    }
    QTest::keyRelease(screen().windowHandle(), Qt::Key_A);
    QCOMPARE(program().session.TryCount, 1);
    QCOMPARE(screen().Label1->text(), "1");
}

namespace {

// What the screen looked like at each paint of any of its controls: the
// answer buttons enabled, the play button, the counters and the verdict.
class PaintLog : public QObject {
public:
    // Installs itself on each control that exists at this moment, at any depth. Controls created
    // later and the window itself are not watched. Qt drops the filter when the log is destroyed.
    PaintLog(QWidget& window, std::function<QString()> state)
        : m_state(std::move(state))
    {
        for (QWidget* control : window.findChildren<QWidget*>())
            control->installEventFilter(this);
    }

    QStringList painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The state is read as the paint event arrives, just before the control draws, so it is
        // what that control is about to show. The callback must only look: changing a control here
        // would cause more paints.
        if (event->type() == QEvent::Paint)
            painted << watched->objectName() + ": " + m_state();
        // False passes the event on, so the control is still painted.
        return false;
    }

private:
    std::function<QString()> m_state;
};

}  // namespace

// The answer is painted once it has ended, as one state the screen really
// has: never some answer buttons disabled while others still look enabled.
void ExerciseTests::answerPaintsOnlyTheStateItEndsIn()
{
    run("open 6; play");
    // Nothing is painted before the window is exposed, and the log would have nothing to judge.
    QVERIFY(QTest::qWaitForWindowExposed(&screen()));
    TF_jouer1& s = screen();
    const auto state = [&] {
        return "answers " + enabledAnswerButtons() + ", play " + (s.Button1->isEnabled() ? "on" : "off") + ", labels "
             + s.Label1->text() + '/' + s.Label2->text() + ", verdict " + pictureIn(*s.Image2);
    };
    const QString before = state();
    QCOMPARE(before, "answers DAG, play on, labels 0/0, verdict -");
    // Installed after the play and before the answer, so that it records just this transition.
    const PaintLog log(s, state);
    run("answer right");
    const QString after = "answers -, play on, labels 1/1, verdict v.bmp";
    // Repaints are queued and arrive once events are processed, hence the wait. G goes from
    // enabled to disabled, so it must be painted again, and its entry shows that the new state has
    // reached the screen.
    QTRY_VERIFY(log.painted.contains("G: " + after));
    for (const QString& paint : log.painted)
        QVERIFY2(paint.endsWith(": " + before) || paint.endsWith(": " + after), qPrintable(paint));
}

// The answer reads the clock once: a clock that never moves still gives a
// different next note at once. Past a hundred readings the clock stands for
// a text without digits, which ends any draw, so that a screen that polled
// it fails here instead of hanging.
void ExerciseTests::clockThatStandsStillIsReadOnceByAnAnswer()
{
    // Shared because the clock is copied into the program: both copies then count in the same
    // integer. It also stays alive for as long as the program holds the clock, which is longer
    // than this function.
    auto readings = std::make_shared<int>(0);
    program().clock = [readings] { return ++*readings > 100 ? ClockText() : ClockText("12:00:01"); };
    run("open 2; play");
    *readings = 0;
    run("answer right");
    // The readings made by the opening were wiped before the answer, so this counts the answer's
    // alone.
    QCOMPARE(*readings, 1);
    QCOMPARE(snapshot(), "labels 1/1, counts 1/1, verdict v.bmp, play on, answers -, focus Button1, letter -, "
                         "colour -, staff -, picture lare.bmp, text lare, refs off, note a1, player d1.wav, sounds 1");
}

// The answer disabled the focused button and the play button: the screen
// itself keeps the focus, and its own key handler answers with G.
void ExerciseTests::failedVerdictLeavesTheKeysToTheScreenItself()
{
    // Both verdict pictures are removed so that a further answer fails whether it is right or
    // wrong. The first, d for the note a1, leaves D and A disabled and G enabled.
    run("open 6; remove r.bmp; remove v.bmp; play; answer wrong");
    QCOMPARE(focusName(), "screen");
    QCOMPARE(enabledAnswerButtons(), "G");
    const std::string note = program().session.NoteName;

    // A and the play button are disabled, so neither key acts and the count stays at 1. The g that
    // follows does answer, with G, and brings it to 2.
    run("key a; key space");
    QCOMPARE(program().session.TryCount, 1);
    run("key g");
    QCOMPARE(program().session.TryCount, 2);
    // A failed verdict stops the answer before the draw, so the second answer was asked about the
    // same note. Each of the two failures gave one message.
    QCOMPARE(program().session.NoteName, note);
    QCOMPARE(m_reports.size(), 2);

    run("key m");
    QVERIFY(!screen().isVisible());
    // Reopening repairs what the failures left: play is enabled, the answer buttons are disabled
    // and the counters are back at 0.
    run("open 6");
    QCOMPARE(snapshot(), "labels 0/0, counts 0/0, verdict -, play on, answers -, focus Button1, letter -, "
                         "colour -, staff -, picture laresol.bmp, text laresol, refs off, note a1, "
                         "player a1.wav, sounds 1");
}

void ExerciseTests::everyWayOfClosingBehavesAsMenu_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("menu") << "menu";
    QTest::newRow("close box") << "close box";
    QTest::newRow("Alt+M") << "Alt+M";
    QTest::newRow("m") << "m";
    QTest::newRow("Escape") << "Escape";
}

// Each hides the screen, frees the menu and leaves the exercise as it was,
// with the focus handed to the play button for the next opening. The note
// sounds on, through the method page's opening too, until the program ends.
void ExerciseTests::everyWayOfClosingBehavesAsMenu()
{
    QFETCH(QString, way);
    // The script leaves traces that a closing might disturb: one try counted, a second note
    // sounding with D and A enabled, and the focus on a reference button, which needs the
    // instrument aid to be visible.
    run("tick instrument; open 2; play; answer right; play; focus Button5");

    if (way == "menu")
        click(*screen().BitBtn1);
    else if (way == "close box")
        screen().windowHandle()->close();
    else if (way == "Alt+M")
        QTest::keyClick(screen().windowHandle(), Qt::Key_M, Qt::AltModifier);
    else if (way == "Escape")
        QTest::keyClick(screen().windowHandle(), Qt::Key_Escape);
    else
        typeKey("m");

    // Some of these ways pass through the window system and may take effect a moment later, so the
    // test waits instead of looking once.
    QTRY_VERIFY(!screen().isVisible());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // The focus was on Button5, so finding it on play shows that the closing moved it.
    QCOMPARE(screen().focusWidget(), screen().Button1);
    QCOMPARE(program().session.TryCount, 1);
    QCOMPARE(enabledAnswerButtons(), "DA");
    QCOMPARE(m_reports, QStringList());

    // Start as the latest event means that no stop has been recorded since the note began.
    const auto stillSounding = [this] { return m_audio.events.back() == SilentAudio::Event::Start; };
    QVERIFY2(stillSounding(), "closing the screen stopped the note");
    run("open 1; menu");
    QVERIFY2(stillSounding(), "the method page stopped the note");
    click(*menu().BitBtn1);
    QVERIFY(!menu().isVisible());
    // Ends the program here, inside the test, so that its effect on the sound can be seen. m_audio
    // belongs to the test and is still there to be read.
    m_windows.reset();
    QVERIFY2(m_audio.events.back() == SilentAudio::Event::Stop, "the note sounds on after the program's end");
}

void ExerciseTests::playingAsksForTheSoundBeforeAnyAidIsShown()
{
    run("tick note; tick colour; tick staff; open 10");
    QStringList atStart;
    // Runs at the very moment the program starts the sound and records what the screen shows then.
    m_audio.whenStarted = [&] {
        atStart << screen().Label3->text() << pictureIn(*screen().Image3) << pictureIn(*screen().Image4)
                << enabledAnswerButtons();
    };
    run("play");
    // The list also shows that the callback ran once: a second start would have added four more
    // entries.
    QCOMPARE(atStart, (QStringList{"", "-", "-", "-"}));
    QCOMPARE(screen().Label3->text(), "e");
}

void ExerciseTests::eachReferenceButtonPlaysItsNote()
{
    run("tick instrument; open 2");
    for (const auto& [button, sound] : ReferenceButtons) {
        click(*screen().findChild<QPushButton*>(button));
        // The click opens the button's file in the same player that serves the exercise, so the
        // file name tells which sound was asked for.
        QCOMPARE(screen().MediaPlayer2.FileName, folder() + sound + ".wav");
        QCOMPARE(focusName(), "Button1");
    }
    QCOMPARE(m_audio.count(SilentAudio::Event::Start), 7);
    // Seven reference notes later the exercise still asks for the note it drew at the opening.
    QCOMPARE(program().session.NoteName, "d1");
}

void ExerciseTests::playerNoticeRearmsIt()
{
    run("open 2; play");
    // Cleared by hand, so that finding it set after the sound's end proves that the notice handler
    // set it again.
    screen().MediaPlayer2.Notify = false;
    m_audio.finish();
    QVERIFY(screen().MediaPlayer2.Notify);
}

void ExerciseTests::logoOpensTheMakersSiteAndKeepsTheFocus()
{
    run("open 2; play");
    click(*screen().Imagesite);
    QCOMPARE(m_openedSites, QList<QUrl>{makerSite()});
    QVERIFY(QTest::qWaitForWindowActive(&screen()));
    // The first check reads the control that the window remembers, the second the one that really
    // receives keys, which requires the window to be active again. Either could hold without the
    // other.
    QCOMPARE(focusName(), "Button1");
    QCOMPARE(QApplication::focusWidget(), screen().Button1);
}

void ExerciseTests::controlIsLaidOut_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("geometry");

    const auto row = [](const char* control, int left, int top, int width, int height) {
        QTest::newRow(control) << QString(control) << QRect(left, top, width, height);
    };
    // clang-format off
    row("Image1",    15,   4, 336, 357);
    row("RichEdit1",  0, 380, 989, 193);
    row("Button1",  517, 124, 185,  81);
    row("C",        430, 298,  39,  78);
    row("D",        480, 298,  39,  78);
    row("E",        529, 298,  39,  78);
    row("F",        579, 298,  39,  78);
    row("G",        628, 298,  39,  78);
    row("A",        678, 298,  39,  78);
    row("B",        727, 298,  39,  78);
    // From left to right the reference row begins with a4 and b4, on Button7 and Button8, and goes
    // on with c4 to g4 on Button2 to Button6. The button numbers therefore do not follow the
    // positions.
    row("Button7",  763,   5,  27,  60);
    row("Button8",  794,   5,  27,  60);
    row("Button2",  825,   5,  27,  60);
    row("Button3",  856,   5,  27,  60);
    row("Button4",  886,   5,  27,  60);
    row("Button5",  917,   5,  27,  60);
    row("Button6",  948,   5,  27,  60);
    row("Image2",   582, 234,  50,  50);
    row("Image3",   461,   4, 300, 120);  // 11 px up, clear of "JOUER LA NOTE"
    row("Image4",   773, 122, 100,  80);
    row("BitBtn1",  827, 318, 151,  40);
    row("Imagesite", 831, 278, 141, 32);
    // These two are hidden throughout the exercise, but their places are still checked.
    row("SB_retour", 773, 72, 120,  40);
    row("SB_suite", 850,  71, 120,  40);
    // clang-format on
}

void ExerciseTests::controlIsLaidOut()
{
    QFETCH(QString, control);
    QFETCH(QRect, geometry);
    run("open 2");
    // The text box fills the bottom of this area exactly: 989 wide, and 380 + 193 = 573 high.
    QCOMPARE(screen().size(), QSize(989, 573));
    QCOMPARE(screen().findChild<QWidget*>(control)->geometry(), geometry);
}

void ExerciseTests::onlyTheTextBoxFollowsTheWindowsSize()
{
    run("open 2");
    screen().resize(1200, 700);
    // The box keeps its height of 193 and stays on the bottom edge, so its top moves to 700 - 193
    // = 507 while its width follows the window. The controls above it do not move.
    QCOMPARE(screen().RichEdit1->geometry(), QRect(0, 507, 1200, 193));
    QCOMPARE(screen().Button1->geometry(), QRect(517, 124, 185, 81));
    QCOMPARE(screen().Label1->pos(), QPoint(543, 246));
    QCOMPARE(screen().Label2->pos(), QPoint(658, 244));
    QCOMPARE(screen().Label3->pos(), QPoint(463, 142));
}

void ExerciseTests::controlsLookAsLaidOut()
{
    run("tick instrument; open 2");
    TF_jouer1& s = screen();
    QCOMPARE(s.palette().color(QPalette::Window), QColor(192, 192, 192));
    QCOMPARE(s.RichEdit1->palette().color(QPalette::Base), QColor(128, 128, 128));
    QCOMPARE(s.RichEdit1->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(s.RichEdit1->isReadOnly());
    QCOMPARE(s.RichEdit1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(s.RichEdit1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // QFontInfo names the font that is really used, where font() would return the name that was
    // asked for.
    QCOMPARE(QFontInfo(s.Button1->font()).family(), QString("Liberation Sans"));  // Arial's metrics
    QCOMPARE(s.Button1->font().pointSize(), 12);
    QVERIFY(s.Button1->font().bold());
    QCOMPARE(s.Button1->palette().color(QPalette::ButtonText), QColor(0, 0, 255));
    QCOMPARE(QFontInfo(s.A->font()).family(), QString("DejaVu Sans"));  // for Arial Black
    QCOMPARE(s.BitBtn1->palette().color(QPalette::ButtonText), QColor(0, 0, 128));
    QVERIFY(!s.BitBtn1->icon().isNull());
    QCOMPARE(s.Label1->palette().color(QPalette::Window), QColor(0, 0, 0));
    QCOMPARE(s.Label1->palette().color(QPalette::WindowText), QColor(192, 192, 192));
    QCOMPARE(s.Label3->palette().color(QPalette::WindowText), QColor(0, 255, 255));
    QCOMPARE(s.Label3->font().pointSize(), 28);
    QVERIFY(!s.Image1->hasScaledContents());
    QVERIFY(s.Image4->hasScaledContents());
    QCOMPARE(s.Imagesite->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(s.Imagesite->pixmap().size(), QSize(138, 29));

    QStringList tabOrder;
    // The focus chain is a ring, so the walk ends when it is back at the screen. It also contains
    // disabled controls: the answer buttons are listed although nothing has been played yet.
    for (QWidget* w = s.nextInFocusChain(); w != &s; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            tabOrder << w->objectName();
    QCOMPARE(tabOrder, QString("Button1 RichEdit1 BitBtn1 D A G Button2 Button3 Button4 Button5 "
                               "Button6 Button7 Button8 B F E C")
                           .split(' '));
}

// Keyboard users must see where the space bar goes, however the focus got
// there: by the program, a click or Tab.
void ExerciseTests::theFocusedButtonAloneWearsAFrame()
{
    const auto framed = [](QPushButton& button) {
        const QImage look = button.grab().toImage();
        const QColor highlight = button.palette().color(QPalette::Active, QPalette::Highlight);
        // Samples the button at mid-height, 3 pixels in from either side. For a width of 185 that
        // is x = 3 and x = 181, and both must show the highlight colour, so a caption or an icon
        // on one side cannot pass for a frame.
        return look.pixelColor(3, look.height() / 2) == highlight
            && look.pixelColor(look.width() - 4, look.height() / 2) == highlight;
    };
    run("open 10; play");
    QVERIFY(framed(*screen().Button1));
    QVERIFY(!framed(*screen().A));

    // Moves on with a real Tab key, then from the program with setFocus(), since the frame has to
    // follow the focus in both cases.
    QTest::keyClick(screen().windowHandle(), Qt::Key_Tab);
    QCOMPARE(focusName(), "RichEdit1");
    QVERIFY(!framed(*screen().Button1));
    screen().A->setFocus();
    QVERIFY(framed(*screen().A));
    QVERIFY(!framed(*screen().Button1));
    click(*screen().BitBtn1);
    QVERIFY(!framed(*screen().A));
    // The menu's button can wear its frame only once the menu is the active window, so wait for
    // that first.
    QVERIFY(QTest::qWaitForWindowActive(&menu()));
    QCOMPARE(menu().focusWidget(), menu().BitBtn1);
    QVERIFY(framed(*menu().BitBtn1));
}

void ExerciseTests::answerButtonsShowTheirHintsEvenWhileDisabled()
{
    run("open 2");
    TF_jouer1& s = screen();
    // clang-format off
    const std::array<std::pair<QWidget*, QString>, 8> hints{{
        {s.D, "Ré"}, {s.A, "La"}, {s.G, "Sol"}, {s.E, "Mi"}, {s.C, "Do"}, {s.F, "Fa"}, {s.B, "Si"},
        {s.Imagesite, "Site internet Tessaline"},
    }};
    // clang-format on
    for (const auto& [control, hint] : hints)
        QCOMPARE(control->toolTip(), hint);
    // Type 2 has no use for G, so it is disabled, which is the case the hint has to survive.
    QVERIFY(!s.G->isEnabled());
    // The position is given in the window's coordinates; G's geometry serves as such because it is
    // measured from the screen's own corner. The hint appears after a delay, hence the retry
    // below.
    QTest::mouseMove(s.windowHandle(), s.G->geometry().center());
    QTRY_COMPARE(QToolTip::text(), "Sol");
    QCOMPARE(s.Button1->toolTip(), "");
}

void ExerciseTests::windowIsCentredOnceThenStaysWhereLeft()
{
    run("open 2");
    // The distance between where the window is and where placedTopLeft() puts a frame of this size
    // on the same screen. Zero on both axes would be a perfect match.
    const QPoint offPlace = screen().frameGeometry().topLeft()
                          - placedTopLeft(screen().screen()->availableGeometry(), screen().frameGeometry().size());
    // The frame's size is not known before the window is first shown.
    QVERIFY2(qAbs(offPlace.x()) <= 2 && qAbs(offPlace.y()) <= 2, "centred at its first opening, or as near as it fits");
    // Moves the window as a user might, away from the centre. Opening another type must then leave
    // it there, so the centring belongs to the first opening alone.
    screen().move(40, 30);
    run("menu; open 3");
    QCOMPARE(screen().pos(), QPoint(40, 30));
}

// The test class is defined in this source file, so the code that moc generates for it has to be
// included after it.
QTEST_MAIN(ExerciseTests)
#include "exercise_tests.moc"
