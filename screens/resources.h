#pragma once

#include <QIcon>
#include <QImageReader>
#include <QPixmap>

// The windows' own pictures, compiled into the program (app/resources).
inline constexpr char TitleResource[] = ":/title.jpg";
inline constexpr char LogoResource[] = ":/logo.jpg";
inline constexpr char FinGlyphResource[] = ":/fin.png";    // the menu's "&FIN"
inline constexpr char MenuGlyphResource[] = ":/menu.png";  // the exercise screen's "&Menu"

// One of those pictures at its own size in the layout. Unlike QPixmap, QIcon
// takes the "@2x" copy beside it on a high-density screen, so the picture
// stays sharp there instead of being stretched.
inline QPixmap windowPicture(const char* resource)
{
    return QIcon(QString::fromLatin1(resource)).pixmap(QImageReader(QString::fromLatin1(resource)).size());
}
