#pragma once

#include "error_report.h"

#include <QObject>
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

// Connects `signal` to a window's handler run inside guarded(): the one way
// both windows wire their controls. The handler takes the first of the
// signal's arguments that it names, as a slot would.
template <typename Sender, typename Signal, typename Window, typename... Arguments>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, Window* window,
                                       void (Window::*handler)(Arguments...))
{
    return QObject::connect(sender, signal, window, [window, handler](Arguments... arguments) {
        guarded([&] { (window->*handler)(arguments...); });
    });
}
