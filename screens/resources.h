#pragma once

#include <QIcon>
#include <QPixmap>

#include <initializer_list>

// The windows' own pictures, compiled into the program (app/resources).
inline constexpr char TitleResource[] = ":/title.jpg";
inline constexpr char LogoResource[] = ":/logo.jpg";
inline constexpr char FinGlyphResource[] = ":/fin.png";    // the menu's "&FIN"
inline constexpr char MenuGlyphResource[] = ":/menu.png";  // the exercise screen's "&Menu"

// One of those JPEG pictures at its own size in the layout, from the "@2x"
// copy beside it on a high-density screen, so that it stays sharp there
// instead of being stretched.
QPixmap windowPicture(const char* resource);

// Starts decoding those pictures' ordinary copies on other cores, before
// the application is made, for windowPicture() to take instead of decoding
// them on the way to the first paint. A high-density screen, known only
// once the application is made, has them decoded again from the "@2x" copy.
void decodeAhead(std::initializer_list<const char*> resources);

// A button's glyph, with its "@2x" copy for high-density screens.
QIcon windowGlyph(const char* resource);
