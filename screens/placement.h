#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where a window of `size` goes on a screen's `available` area: centred; a
// window larger than the area keeps its top-left corner on it instead, so
// that its title bar and "&FIN" stay within reach.
QPoint placedTopLeft(const QRect& available, const QSize& size);

// Moves the window there on its own screen. The frame is not known before
// the window is first shown, so the window's own size stands for it.
void placeOnScreen(QWidget& window);

// The exercise screen's outer size in layout units, the larger of the two
// windows; the menu fits wherever it does.
inline constexpr QSize LargestWindowSize{997, 600};

// The share of the present scale at which a window of `size` (layout units)
// fits the screen's `available` area (same units): 1 when it fits already.
double fittingScale(const QRect& available, const QSize& size);
