// Thousands of answers through the real windows, to show that a long session
// neither trips a sanitizer nor keeps memory. ECOUTEL_SOAK_ANSWERS changes the
// count (10,000 by default, 3,000 under the sanitizers), e.g. for a slower run
// under valgrind.
#include "U_jouer1.h"
#include "U_une.h"
#include "exercise_catalogue.h"
#include "report_box.h"
#include "test_data.h"
#include "window_test_case.h"

#include <QMetaObject>
#include <QTemporaryDir>
#include <QtTest>

#include <malloc.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime; GCC ships no header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

#if defined(__SANITIZE_ADDRESS__)
// LeakSanitizer finds every block lost, however few the answers; each costs
// many times more under the sanitizers.
constexpr int DefaultAnswers = 3'000;
#else
constexpr int DefaultAnswers = 10'000;
#endif
constexpr int AnswersPerOpening = 25;
// A leak or a cache without bound keeps something at every answer.
constexpr long long AllowedGrowthPerAnswer = 100;

// Plays nothing; a started sound ends at the next turn of the event loop, so
// the player's notices flow as they do with a sound server.
class QuietAudio : public AudioOutput {
public:
    void load(std::shared_ptr<const Sound> sound) override
    {
        ++m_playId;
        m_sound = std::move(sound);
    }

    void start(std::function<void()> finished) override
    {
        QMetaObject::invokeMethod(
            &m_receiver,
            [this, id = ++m_playId, finished = std::move(finished)] {
                if (id == m_playId)
                    finished();
            },
            Qt::QueuedConnection);
    }

    void stop() override { ++m_playId; }

private:
    QObject m_receiver;
    std::shared_ptr<const Sound> m_sound;
    std::uint64_t m_playId = 0;
};

// clang-format off
constexpr std::array<QCheckBox* Ui_TF_une::*, 4> Aids{
    &Ui_TF_une::CheckBox1, &Ui_TF_une::CheckBox2, &Ui_TF_une::CheckBox3, &Ui_TF_une::CheckBox4,
};
// clang-format on

constexpr std::array<QPushButton * Ui_TF_jouer1::*, 7> ReferenceButtons{
    &Ui_TF_jouer1::Button2, &Ui_TF_jouer1::Button3, &Ui_TF_jouer1::Button4, &Ui_TF_jouer1::Button5,
    &Ui_TF_jouer1::Button6, &Ui_TF_jouer1::Button7, &Ui_TF_jouer1::Button8,
};

// The memory that the process keeps: the heap blocks in use, as the
// allocator counts them. The resident size moves with how the allocator
// keeps and returns its pages, and under AddressSanitizer with its
// quarantine of freed blocks (up to 256 MB), long after the warm-up.
long long keptBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 heap = mallinfo2();
    return static_cast<long long>(heap.uordblks + heap.hblkhd);
#endif
}

int answerCount()
{
    bool given = false;
    const int count = qEnvironmentVariableIntValue("ECOUTEL_SOAK_ANSWERS", &given);
    return given && count > 0 ? count : DefaultAnswers;
}

}  // namespace

class SoakTests : public WindowTestCase {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void thousandsOfAnswersTripNothingAndKeepNoMemory();

private:
    void click(QWidget& control);
    void typeKey(char key);
    void open(int type);
    void close(bool byKey);
    void answerOnce(int index, bool byKey);

    QTemporaryDir m_data;
    QuietAudio m_audio;
    int m_answers = 0;
};

void SoakTests::initTestCase()
{
    catchReportsAndLinks();
    QVERIFY(m_data.isValid());
    QVERIFY(copyShippedDataWithShortSounds(DATA_FOLDER, m_data.path() + '/'));
    m_windows.emplace(FastClock{}, m_audio, m_data.path() + '/');
    m_windows->enableEveryExercise();
    QVERIFY(m_windows->showMenu());
}

void SoakTests::cleanupTestCase()
{
    m_windows.reset();
}

void SoakTests::click(QWidget& control)
{
    ::click(control);
    QCoreApplication::processEvents();
}

void SoakTests::typeKey(char key)
{
    QTest::keyClick(screen().windowHandle(), key);
    QCoreApplication::processEvents();
}

void SoakTests::open(int type)
{
    click(*(menu().*MenuButtonOfType[type]));
    QVERIFY(screen().isVisible());
}

void SoakTests::close(bool byKey)
{
    if (byKey) {
        screen().Button1->setFocus();
        typeKey('m');
    } else {
        click(*screen().BitBtn1);
    }
    QVERIFY(!screen().isVisible());
}

// Plays, now and then presses a reference note, and answers, right two
// times in three.
void SoakTests::answerOnce(int index, bool byKey)
{
    TF_jouer1& s = screen();
    const PracticeSession& session = m_windows->program.session;
    const int tries = session.TryCount;

    if (byKey)
        typeKey(' ');
    else
        click(*s.Button1);
    if (s.Button2->isVisible() && index % 4 == 0)
        click(*(s.*ReferenceButtons[index / 4 % ReferenceButtons.size()]));

    QChar letter = QChar::fromLatin1(session.NoteLetter.front());
    if (index % 3 == 2) {
        for (char other : ExerciseInfoFor(session.ExerciseType).AnswerButtons)
            if (other != session.NoteLetter.front())
                letter = QChar::fromLatin1(other);
    }
    if (byKey)
        typeKey(letter.toLatin1());
    else
        click(*s.findChild<QPushButton*>(QString(letter.toUpper())));

    QCOMPARE(session.TryCount, tries + 1);
    QCOMPARE(s.Label1->text(), QString::number(session.TryCount));
    ++m_answers;
}

// Exercises 2 to 10 in turn from the menu, 25 answers each, with the aids in
// a new combination at every opening, by mouse at one opening and by keys at
// the next; the method page and the empty tablature, which plays the last
// note drawn, come after each round.
void SoakTests::thousandsOfAnswersTripNothingAndKeepNoMemory()
{
    const int total = answerCount();
    // Forty openings: every exercise with many combinations of the aids.
    const int warmUp = std::min(total / 3, 1000);
    long long keptAfterWarmUp = 0;

    for (int opening = 0; m_answers < total; ++opening) {
        const int type = 2 + opening % 9;
        const bool byKey = opening % 2 == 1;
        for (std::size_t aid = 0; aid < Aids.size(); ++aid)
            (menu().*Aids[aid])->setChecked((opening * 7 + 3) >> aid & 1);
        open(type);
        for (int index = 0; index < AnswersPerOpening && m_answers < total; ++index) {
            answerOnce(index, byKey);
            if (QTest::currentTestFailed())
                return;
            if (m_answers == warmUp)
                keptAfterWarmUp = keptBytes();
        }
        close(byKey);
        if (type == 10) {
            open(1);
            close(false);
            open(11);
            click(*screen().Button1);
            close(true);
        }
        QCOMPARE(m_reports, QStringList());
    }

    const long long growth = keptBytes() - keptAfterWarmUp;
    qInfo("%d answers; memory kept after %d: %lld KiB, growth since: %lld bytes", m_answers, warmUp,
          keptAfterWarmUp / 1024, growth);
    QVERIFY2(growth < AllowedGrowthPerAnswer * (m_answers - warmUp),
             qPrintable(QString("grew by %1 bytes in %2 answers").arg(growth).arg(m_answers - warmUp)));
}

QTEST_MAIN(SoakTests)
#include "soak_tests.moc"
