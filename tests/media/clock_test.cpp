#include "clock.h"
#include "exercise_catalogue.h"
#include "qstring_print.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>

namespace {

bool endsWithTwoDigits(const QString& text)
{
    return text.size() >= 2 && text.back().unicode() >= '0' && text.back().unicode() <= '9'
        && text[text.size() - 2].unicode() >= '0' && text[text.size() - 2].unicode() <= '9';
}

struct LocaleCase {
    const char* locale;
    const char* afternoon;  // 14:05:37
    const char* morning;    // 09:05:07
};

// clang-format off
constexpr std::array exactCases{
    LocaleCase{"fr_FR", "14:05:37",       "09:05:07"},
    LocaleCase{"en_US", "PM 2:05:37",     "AM 9:05:07"},
    LocaleCase{"C",     "14:05:37",       "09:05:07"},
    LocaleCase{"fr_CA", "14 h 05 min 37", "09 h 05 min 07"},
    LocaleCase{"zh_CN", "14:05:37",       "09:05:07"},
    LocaleCase{"ar_EG", "م 2:05:37",      "ص 9:05:07"},
};
// clang-format on

// Locales whose long format has a time zone, text after the seconds, a
// designator before the time, or digits of their own.
constexpr std::array otherLocales{
    "de_DE", "en_AU", "ko_KR", "ja_JP", "fa_IR", "bn_BD", "hi_IN", "my_MM", "mr_IN", "sq_AL", "ta_IN",
};

}  // namespace

TEST(ClockText, IsTheLocalesLongTimeWithoutZoneAndWithTheDesignatorFirst)
{
    for (const LocaleCase& row : exactCases) {
        SCOPED_TRACE(row.locale);
        const QLocale locale(QString::fromLatin1(row.locale));
        EXPECT_EQ(clockText(locale, QTime(14, 5, 37)), QString::fromUtf8(row.afternoon));
        EXPECT_EQ(clockText(locale, QTime(9, 5, 7)), QString::fromUtf8(row.morning));
    }
}

TEST(ClockText, EndsWithTheSecondsInLatinDigitsInEveryLocale)
{
    for (const char* name : otherLocales) {
        const QLocale locale(QString::fromLatin1(name));
        const QString text = clockText(locale, QTime(21, 5, 37));
        SCOPED_TRACE(std::string(name) + " " + text.toStdString() + " from "
                     + locale.timeFormat(QLocale::LongFormat).toStdString());
        EXPECT_TRUE(text.endsWith(QStringLiteral("37")));
        EXPECT_TRUE(text.contains(QLatin1Char('5')));
    }
}

TEST(SystemClock, ReadsTheTimeOfDayEndingInTwoDigits)
{
    const std::string text = systemClock()();
    EXPECT_TRUE(endsWithTwoDigits(QString::fromStdString(text))) << text;
}

TEST(ClockRunningOn, GivesTheReadingAgainThenTheFollowingSeconds)
{
    struct Case {
        const char* reading;
        std::array<const char*, 4> texts;
    };
    // clang-format off
    constexpr std::array cases{
        Case{"10:21:16",   {"10:21:16",   "10:21:17",   "10:21:18",   "10:21:19"}},
        Case{"10:21:58",   {"10:21:58",   "10:21:59",   "10:21:00",   "10:21:01"}},
        Case{"AM 9:05:07", {"AM 9:05:07", "AM 9:05:08", "AM 9:05:09", "AM 9:05:10"}},
        Case{"a9",         {"a9",         "a0",         "a1",         "a2"}},
        Case{"2:05:37 PM", {"2:05:37 PM", "2:05:37 PM", "2:05:37 PM", "2:05:37 PM"}},
        Case{"",           {"",           "",           "",           ""}},
    };
    // clang-format on
    for (const Case& row : cases) {
        SCOPED_TRACE(row.reading);
        const ClockSource clock = clockRunningOn(row.reading);
        for (const char* text : row.texts)
            EXPECT_EQ(clock(), text);
    }
}

namespace {

// The system clock as the old redraw loop polled it: the text of the
// millisecond of the day it has reached, each reading a millisecond later.
struct RealTimeClock {
    int ms;
    int second = -1;
    ClockText text;

    ClockText operator()()
    {
        if (ms / 1000 != second) {
            second = ms / 1000;
            text = QTime(0, 0).addSecs(second).toString(QStringLiteral("hh:mm:ss")).toStdString();
        }
        ++ms;
        return text;
    }
};

constexpr std::array Notes{"a1", "a2", "a3", "a4", "a5", "d1", "d2", "d3", "d4",
                           "d5", "g1", "g2", "g3", "g4", "g5", "e1", "e2"};

// How far into its second the answer reads the clock, in ms: the redraw's
// first reading, a millisecond later, still falls in that second.
constexpr std::array Phases{0, 1, 500, 998};

}  // namespace

// The draw handed the texts at once draws the note that the loop drew by
// waiting for a real clock to tick, whenever in the second the answer came.
TEST(ClockRunningOn, DrawsTheNoteThatALoopDrawsAgainstARealClock)
{
    const int start = QTime(10, 21, 0).msecsSinceStartOfDay();
    for (std::int32_t type = 2; type <= 10; ++type) {
        for (char answer : ExerciseInfoFor(type).AnswerButtons) {
            for (const char* previous : Notes) {
                for (int second = 0; second < 60; ++second) {
                    for (int phase : Phases) {
                        RealTimeClock real{start + second * 1000 + phase, -1, {}};
                        PracticeSession waited;
                        waited.ExerciseType = type;
                        waited.NoteName = previous;
                        waited.NoteLetter = waited.NoteName.substr(0, 1);
                        waited.NoteOctave = waited.NoteName.substr(1);
                        PracticeSession atOnce = waited;
                        const ClockText reading = real();
                        waited.DrawNextNote(std::string(1, answer), reading, std::ref(real));
                        atOnce.DrawNextNote(std::string(1, answer), reading, clockRunningOn(reading));
                        ASSERT_EQ(atOnce.NoteName, waited.NoteName)
                            << "type " << type << ", answer " << answer << ", after " << previous
                            << ", at 10:21:" << second << " + " << phase << " ms";
                        ASSERT_NE(atOnce.NoteName, previous);
                    }
                }
            }
        }
    }
}

// Whatever the reading, the texts handed to the draw end it, within the
// two changes of the seconds that a running clock would take.
TEST(ClockRunningOn, EndsTheDrawFromAnyReading)
{
    for (const char* reading : {"12:00:01", "12:00:59", "2:05:37 PM", "", "7", "AM 9:05:0"}) {
        SCOPED_TRACE(reading);
        PracticeSession session;
        session.ExerciseType = 2;
        session.NoteLetter = "d";
        session.NoteOctave = "1";
        session.NoteName = "d1";
        int readings = 0;
        // Past a hundred readings it stands for a text without digits, so that
        // a draw that would not end fails here instead of hanging.
        const ClockSource counted = [&readings, next = clockRunningOn(reading)] {
            return ++readings > 100 ? ClockText() : next();
        };
        session.DrawNextNote("a", reading, counted);
        EXPECT_LE(readings, 3);
    }
}
