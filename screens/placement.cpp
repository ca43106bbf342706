#include "placement.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// The frame of a window of ours already on the screen, if any.
std::optional<QMargins> shownFrame(const QWidget& besides)
{
    for (const QWidget* window : QApplication::topLevelWidgets())
        if (window != &besides && window->isVisible() && window->windowHandle())
            return window->windowHandle()->frameMargins();
    return std::nullopt;
}

// Moves `start` (of a box `length` long) back so that the box and `room`
// more end on the area's `end`, but not before `first`.
int leavingRoom(int start, int length, int room, int first, int end)
{
    return std::max(first, std::min(start, end - length - room));
}

}  // namespace

QPoint placedTopLeft(const QRect& available, const QSize& size)
{
    // A 997 by 600 window on a 1920 by 1040 area at the origin lands at (461, 220).
    const QPoint centred = available.center() - QRect(QPoint(), size).center();
    return {std::max(centred.x(), available.left()), std::max(centred.y(), available.top())};
}

QPoint framedTopLeft(const QRect& available, const QSize& size, const std::optional<QMargins>& frame)
{
    if (frame)
        return placedTopLeft(available, size.grownBy(*frame));
    const QPoint centred = placedTopLeft(available, size);
    const QPoint end = available.bottomRight() + QPoint(1, 1);
    return {leavingRoom(centred.x(), size.width(), AssumedFrame.width(), available.left(), end.x()),
            leavingRoom(centred.y(), size.height(), AssumedFrame.height(), available.top(), end.y())};
}

void placeOnScreen(QWidget& window)
{
    const QRect available = window.screen()->availableGeometry();
    const std::optional<QMargins> frame = shownFrame(window);
    if (!frame) {
        // Where the frame goes, as far as it can be known.
        window.move(framedTopLeft(available, window.size(), frame));
        return;
    }
    // The client's own place, which a window manager keeps as asked: asked
    // for the frame's, Qt and the window manager may each add the title bar.
    const QPoint client = framedTopLeft(available, window.size(), frame) + QPoint(frame->left(), frame->top());
    window.setGeometry(QRect(client, window.size()));
}

double fittingScale(const QRect& available, const QSize& size)
{
    const double across = double(available.width() - AssumedFrame.width()) / size.width();
    const double down = double(available.height() - AssumedFrame.height()) / size.height();
    // Rounded down, so that the window fits once the scale is applied.
    return std::min({1.0, std::floor(across * 1000) / 1000, std::floor(down * 1000) / 1000});
}
