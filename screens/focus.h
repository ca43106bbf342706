#pragma once

class QWidget;

// Gives `control` the keyboard focus. Throws Failure("Impossible de focaliser
// une fenêtre désactivée ou invisible") when it or a parent is disabled or
// hidden, unless it already is its window's focused control.
void setFocusTo(QWidget& control);
