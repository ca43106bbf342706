#pragma once

// The windows are laid out in the Windows fonts of their design (MS Sans
// Serif, Arial, Arial Black, Verdana). Maps each to an installed family of
// the same metrics, or the nearest, so captions fit their boxes as laid out.
// Call once the application object exists, before any window is built.
void useInstalledFonts();
