#pragma once

// The windows' own pictures, compiled into the program (app/resources).
inline constexpr char TitleResource[] = ":/title.jpg";
inline constexpr char LogoResource[] = ":/logo.jpg";
inline constexpr char FinGlyphResource[] = ":/fin.png";    // the menu's "&FIN"
inline constexpr char MenuGlyphResource[] = ":/menu.png";  // the exercise screen's "&Menu"
