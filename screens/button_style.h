#pragma once

class QWidget;

// Gives every push button of `window` the program's button look: the
// focused button, and only it, wears a clear frame, however the focus got
// there, so that keyboard users see where the space bar goes; and a
// caption's shortcut letter is underlined a little below the letters, where
// the line cannot merge with their feet ("&FIN" would read "EIN").
void useButtonStyle(QWidget& window);
