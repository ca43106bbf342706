#pragma once

#include <QLabel>

// One of the counters that stand side by side on the exercise screen; a
// screen reader reads them from left to right. Promoted from QLabel in the
// forms.
class CounterLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;
};
