#include "focus.h"

#include "error_report.h"

#include <QWidget>

void setFocusTo(QWidget& control)
{
    if (control.window()->focusWidget() == &control)
        return;
    // Qt carries a parent's state down: a control is enabled and visible
    // only when every parent up to its window is too.
    if (!control.isEnabled() || !control.isVisible())
        throw Failure(QStringLiteral("Impossible de focaliser une fenêtre désactivée ou invisible"));
    control.setFocus(Qt::OtherFocusReason);
}
