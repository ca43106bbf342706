#pragma once

#include "practice_session.h"

#include <QLocale>
#include <QString>
#include <QTime>

#include <chrono>
#include <functional>

// The time of day in the system locale's long time format, without a time
// zone and with any morning/afternoon designator put before the time, so the
// text always ends with the two digits of the seconds.
QString clockText();

// The same text for a given locale and time.
QString clockText(const QLocale& locale, const QTime& time);

// clockText() as the draws read it.
ClockSource systemClock();

// The time since it was started.
using Stopwatch = std::function<std::chrono::milliseconds()>;
Stopwatch startStopwatch();

// How long a loop that polls the clock until the seconds change may wait: a
// clock that ticks ends it within two seconds.
inline constexpr std::chrono::milliseconds ClockPatience{3000};

// `source`, with each reading paced by about a millisecond, for a loop that
// polls the clock until the seconds change: the texts it sees are the same,
// without burning a core. A clock that stands still must not hold the loop for
// ever: once `sinceStart` passes `patience`, every reading is an empty text,
// which has no digits and so ends the loop with the note as it stands.
ClockSource pacedClock(ClockSource source, Stopwatch sinceStart = startStopwatch(),
                       std::chrono::milliseconds patience = ClockPatience);
