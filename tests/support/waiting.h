#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <chrono>

// Handles events until `done()` holds or `limit` has passed on the wall
// clock, however long each look takes; true if it came to hold. A look that
// goes over a growing recording should go over only what came in since the
// look before, or the wait slows down the longer it runs.
template <typename Predicate>
[[nodiscard]] bool runEventsUntil(Predicate done, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}
