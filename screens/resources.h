#pragma once

#include <QIcon>
#include <QPixmap>

// The windows' own pictures, compiled into the program (app/resources).
inline constexpr char TitleResource[] = ":/title.jpg";
inline constexpr char LogoResource[] = ":/logo.jpg";
inline constexpr char FinGlyphResource[] = ":/fin.png";    // the menu's "&FIN"
inline constexpr char MenuGlyphResource[] = ":/menu.png";  // the exercise screen's "&Menu"

// One of those JPEG pictures at its own size in the layout, from the "@2x"
// copy beside it on a high-density screen, so that it stays sharp there
// instead of being stretched.
QPixmap windowPicture(const char* resource);

// A button's glyph, with its "@2x" copy for high-density screens.
QIcon windowGlyph(const char* resource);
