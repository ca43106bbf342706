/*
 * Carries a failure's text as UTF-8 and punctuates report messages.
 */
#include "error_report.h"

Failure::Failure(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

QString Failure::message() const
{
    return QString::fromUtf8(what());
}

QString reportText(const QString& message)
{
    // back() needs a character; "!" sorts below ".", so only "?" gains one.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}
