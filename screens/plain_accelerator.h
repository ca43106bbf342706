#pragma once

class QAbstractButton;
class QKeyEvent;

// Whether `event` is the accelerator of `button`'s caption (the letter after
// its "&") typed without Alt, alone or with Shift. As in a dialog, the
// windows take it for Alt and the letter while the focus is on a control
// that types no letters; each window says which controls those are.
bool isPlainAccelerator(const QKeyEvent& event, const QAbstractButton& button);
