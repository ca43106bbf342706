#pragma once

#include <QProgressBar>

// The microphone's live level on the exercise screen. A screen reader sees
// it as a text with a value, not as a progress bar: Orca speaks a progress bar's value
// every ten seconds as it moves, which here would be « 56 percent » over
// every note played, just before its verdict. The player hears that they
// were heard from the verdict or from « Entendu : … ». Promoted from
// QProgressBar in the forms.
class LevelMeter : public QProgressBar {
    Q_OBJECT

public:
    using QProgressBar::QProgressBar;
};
