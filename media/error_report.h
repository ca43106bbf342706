#pragma once

#include <QString>

#include <stdexcept>

// A failure to show the user, carrying the exact text of the report box
// (UTF-8 in what()).
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& message);
    QString message() const;
};

// The application's title: the caption of every report box.
inline constexpr char ApplicationTitle[] = "ECOUTEL";

// The message as the report box shows it: a "." is added when its last
// character sorts after ".".
QString reportText(const QString& message);
