#include "placement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

QPoint placedTopLeft(const QRect& available, const QSize& size)
{
    const QPoint centred = available.center() - QRect(QPoint(), size).center();
    return {std::max(centred.x(), available.left()), std::max(centred.y(), available.top())};
}

void placeOnScreen(QWidget& window)
{
    window.move(placedTopLeft(window.screen()->availableGeometry(), window.size()));
}
