#pragma once

#include "practice_session.h"

#include <QLocale>
#include <QString>
#include <QTime>

// The time of day in the system locale's long time format, without a time
// zone and with any morning/afternoon designator put before the time, so the
// text always ends with the two digits of the seconds.
QString clockText();

// The same text for a given locale and time.
QString clockText(const QLocale& locale, const QTime& time);

// clockText() as the draws read it.
ClockSource systemClock();

// `source`, with each reading paced by about a millisecond, for a loop that
// polls the clock until the seconds change: the texts it sees are the same,
// without burning a core.
ClockSource pacedClock(ClockSource source);
