#pragma once

#include <QWidget>

// What a screen reader is told about the windows beyond their controls' own
// names: the windows' roles, only the controls that can be seen, the
// pictures as pictures, the counters in the screen's order, the microphone's
// level as a text, and the verdict of each answer.
// Call before the first window is built; once is enough.
void useAccessibleRoles();

// A message for a screen reader that nobody sees: each say() shows it anew
// as a notification, which Orca reads out as it appears, without moving the
// focus, and keeps in its list of notifications. (Qt 6.4's AT-SPI bridge
// has no announcement of its own, and no live region; Orca 43 speaks an
// object that appears only when it is a notification or a tool tip, and
// an alert only when it takes the focus.)
class Announcement : public QWidget {
    Q_OBJECT

public:
    explicit Announcement(QWidget* parent);

    void say(const QString& message);
};
