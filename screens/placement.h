#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

// Where a window of `size` goes on a screen's `available` area: centred; a
// window larger than the area keeps its top-left corner on it instead, so
// that its title bar and "&FIN" stay within reach.
QPoint placedTopLeft(const QRect& available, const QSize& size);

// The room a window manager's frame takes around a window, in the desktop's
// own units, for as long as no frame of ours has been seen: a title bar and
// thin borders, as tall as the larger of the desktops' title bars.
inline constexpr QSize AssumedFrame{8, 40};

// Where the frame's top-left corner goes for a window of client `size`
// whose `frame` is known: the framed window is centred, or as near as it
// fits. With the frame not known yet, the window is centred by its own size,
// but no lower than leaves an assumed frame's room on the area.
QPoint framedTopLeft(const QRect& available, const QSize& size, const std::optional<QMargins>& frame);

// Moves the window there on its own screen before it is first shown. Its own
// frame is not known then; the frame of a window already shown stands for
// it, as the same window manager draws both.
void placeOnScreen(QWidget& window);

// The exercise screen's client size in layout units, the larger of the two
// windows; the menu fits wherever it does.
inline constexpr QSize LargestWindowSize{989, 573};

// The share of the present scale at which a window of client `size` (layout
// units), with an assumed frame's room around it, fits the screen's
// `available` area (same units): 1 when it fits already.
double fittingScale(const QRect& available, const QSize& size);
