#pragma once

#include <QWidget>

// What a screen reader is told about the windows beyond their controls' own
// names: the windows' roles, only the controls that can be seen, and the
// verdict of each answer.
// Call before the first window is built; once is enough.
void useAccessibleRoles();

// A message for a screen reader that nobody sees: each say() shows it anew
// as an alert, and an alert that appears is read out at once (Qt 6.4's
// AT-SPI bridge has no announcement of its own; it does carry an alert's
// "showing" change, which screen readers speak).
class Announcement : public QWidget {
    Q_OBJECT

public:
    explicit Announcement(QWidget* parent);

    void say(const QString& message);
};
