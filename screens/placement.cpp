/*
 * Arithmetic on rectangles and sizes decides a window's position and scale; only placeOnScreen
 * touches a live window.
 */
#include "placement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

QPoint placedTopLeft(const QRect& available, const QSize& size)
{
    // A 997 by 600 window on a 1920 by 1040 area at the origin lands at (461, 220).
    const QPoint centred = available.center() - QRect(QPoint(), size).center();
    return {std::max(centred.x(), available.left()), std::max(centred.y(), available.top())};
}

void placeOnScreen(QWidget& window)
{
    window.move(placedTopLeft(window.screen()->availableGeometry(), window.size()));
}

double fittingScale(const QRect& available, const QSize& size)
{
    // 800 over 997 gives 0.8024, cut below to 0.802: 799.6 wide.
    const double across = double(available.width()) / size.width();
    const double down = double(available.height()) / size.height();
    // Rounded down, so that the window fits once the scale is applied.
    return std::min({1.0, std::floor(across * 1000) / 1000, std::floor(down * 1000) / 1000});
}
