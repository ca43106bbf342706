/*
 * Gives Qt's accessibility layer its own description of the two windows and of the announcement
 * widget. The installed factory picks an interface by class name, and the windows' interface
 * rebuilds its list of children at each query, so a control hidden or shown later is left out or
 * included at once. An announcement counts as such a child only while it is shown.
 */
#include "accessibility.h"

#include "U_jouer1.h"
#include "U_une.h"

#include <QAccessibleWidget>

namespace {

// A window that shows screen readers only the controls that can be seen: the
// hidden reference notes and "Précédent"/"Suivant" are neither read out nor
// pressed through the tree.
class WindowAccessible : public QAccessibleWidget {
public:
    WindowAccessible(QWidget* window, QAccessible::Role role)
        : QAccessibleWidget(window, role)
    {
    }

    int childCount() const override { return static_cast<int>(shownChildren().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QWidgetList children = shownChildren();
        if (index < 0 || index >= children.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(children[index]);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child || !child->object()->isWidgetType())
            return -1;
        // A control that is not shown gives -1, in step with childCount() and child(), which
        // number the same list.
        return static_cast<int>(shownChildren().indexOf(static_cast<QWidget*>(child->object())));
    }

private:
    QWidgetList shownChildren() const
    {
        QWidgetList shown;
        for (QObject* child : widget()->children()) {
            auto* control = qobject_cast<QWidget*>(child);
            // isHidden() concerns the control's own hiding; isVisible() would also drop every
            // control whenever the window itself is hidden.
            if (control && !control->isWindow() && !control->isHidden())
                shown << control;
        }
        return shown;
    }
};

QAccessibleInterface* accessibleFor(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String(TF_une::staticMetaObject.className()))
        return new WindowAccessible(widget, QAccessible::Window);
    if (className == QLatin1String(TF_jouer1::staticMetaObject.className()))
        return new WindowAccessible(widget, QAccessible::Dialog);
    if (className == QLatin1String(Announcement::staticMetaObject.className()))
        return new QAccessibleWidget(widget, QAccessible::AlertMessage);
    // Null leaves the object to Qt's other factories and built-in interfaces.
    return nullptr;
}

}  // namespace

void useAccessibleRoles()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFor);
        return true;
    }();
    (void)installed;
}

Announcement::Announcement(QWidget* parent)
    : QWidget(parent)
{
    setGeometry(0, 0, 0, 0);
    // Hidden explicitly, or showing the parent would show this child too, before there is a
    // message.
    hide();
}

void Announcement::say(const QString& message)
{
    // show() does nothing on a widget already shown, so a second message needs the hide first; the
    // name is set in between, ready when the alert appears.
    hide();
    setAccessibleName(message);
    show();
}
