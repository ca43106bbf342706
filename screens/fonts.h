#pragma once

class QWidget;

// The windows are laid out in the Windows fonts of their design (MS Sans
// Serif, Arial, Arial Black, Verdana). Maps each to an installed family of
// the same metrics, or the nearest, so captions fit their boxes as laid out.
// Call once the application object exists, before any window is built.
void useInstalledFonts();

// Gives the fonts set on a window and its controls the installed family
// itself. Qt looks a family up by its own name first; one that is not
// installed sends it through a search of every installed font for the
// nearest, the largest part of the menu's first paint. The look is the same.
void useInstalledFamilies(QWidget& window);
