#pragma once

class QWidget;

// Gives every control of `window` the program's look, drawn by Fusion
// whatever style the desktop asks for, so that the window's palette is what
// shows. The focused control, and only it, wears a clear frame, however the
// focus got there, so that keyboard users see where the space bar goes: the
// buttons in the highlight colour, the check boxes and the text box in their
// own text colour. A caption's shortcut letter is underlined a little below
// the letters, where the line cannot merge with their feet ("&FIN" would
// read "EIN").
void useButtonStyle(QWidget& window);
