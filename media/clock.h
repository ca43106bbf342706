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

// The texts that a clock running on from `reading` gives, as far as the draw
// reads them, at once rather than as the seconds pass: `reading` again, as
// within the same second, then one text for each following second. Only the
// seconds digits move, the only part the draw reads. A text that does not
// end in a digit is given unchanged, and the draw stops at it.
ClockSource clockRunningOn(ClockText reading);
