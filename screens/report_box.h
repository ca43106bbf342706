#pragma once

#include "error_report.h"

#include <QString>

#include <exception>
#include <functional>

// Shows reportText(message) in a modal critical box captioned
// ApplicationTitle with one OK button, or hands it to the reporter set below.
void reportFailure(const QString& message);

// Replaces the report box, e.g. to collect the messages in a test; an empty
// function puts the box back. The reporter receives reportText(message).
using FailureReporter = std::function<void(const QString& shownText)>;
void setFailureReporter(FailureReporter reporter);

// Reports the exception in flight; call only from inside a catch block.
void reportCurrentException() noexcept;

// Runs one event handler. A failure stops it at the failing step and is
// reported; nothing ever propagates into Qt's event loop, and the program
// goes on with the next event.
template <typename Handler>
void guarded(Handler&& handler) noexcept
{
    try {
        handler();
    } catch (...) {
        reportCurrentException();
    }
}
