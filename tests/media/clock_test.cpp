#include "clock.h"
#include "qstring_print.h"

#include <gtest/gtest.h>

#include <array>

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

constexpr std::array exactCases{
    LocaleCase{"fr_FR", "14:05:37",       "09:05:07"},
    LocaleCase{"en_US", "PM 2:05:37",     "AM 9:05:07"},
    LocaleCase{"C",     "14:05:37",       "09:05:07"},
    LocaleCase{"fr_CA", "14 h 05 min 37", "09 h 05 min 07"},
    LocaleCase{"zh_CN", "14:05:37",       "09:05:07"},
    LocaleCase{"ar_EG", "م 2:05:37",      "ص 9:05:07"},
};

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

TEST(PacedClock, PassesTheSourceTextsThroughUnchanged)
{
    int call = 0;
    const ClockSource paced = pacedClock([&call] { return ClockText(1 + call++, '7'); });
    EXPECT_EQ(paced(), "7");
    EXPECT_EQ(paced(), "77");
    EXPECT_EQ(call, 2);
}

TEST(PacedClock, StandsForATextWithoutDigitsOnceItsPatienceRunsOut)
{
    using namespace std::chrono_literals;
    std::chrono::milliseconds elapsed = 0ms;
    int call = 0;
    const ClockSource paced = pacedClock([&call] { ++call; return ClockText("12:00:00"); },
                                         [&elapsed] { return elapsed; }, 3000ms);
    elapsed = 2999ms;
    EXPECT_EQ(paced(), "12:00:00");
    elapsed = 3000ms;
    EXPECT_EQ(paced(), "");
    EXPECT_EQ(paced(), "");
    EXPECT_EQ(call, 1);
}
