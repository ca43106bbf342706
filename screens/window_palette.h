#pragma once

class QLabel;
class QWidget;

// The windows' colours were chosen against the light button faces and dark
// text of a classic desktop. Whatever palette the desktop has (dark, high
// contrast), each window keeps the palette of its design: its own colours
// from the layout over Qt's own light palette, for every kind of control.
// Call once the window's layout is set up.
void useDesignedPalette(QWidget& window);

// Draws a dark outline around the label's text, so that a light caption
// (the aqua letter aid) stands out on a light background, in its own hue.
void outlineText(QLabel& label);
