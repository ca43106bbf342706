#include "accessibility.h"

#include "U_jouer1.h"
#include "U_une.h"
#include "counter_label.h"
#include "level_meter.h"
#include "picture_label.h"

#include <QAccessibleWidget>
#include <QApplication>

#include <algorithm>

namespace {

// A window that shows screen readers only the controls that can be seen: the
// hidden reference notes and "Précédent"/"Suivant" are neither read out nor
// pressed through the tree. Its announcement is the application's.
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
            if (control && !control->isWindow() && !control->isHidden() && !qobject_cast<Announcement*>(control))
                shown << control;
        }
        return shown;
    }
};

// The announcement belongs to the application rather than to its window:
// Orca reads a notification that sits in a dialog after the whole dialog
// (its name and every text in it), which would bury each verdict.
class AnnouncementAccessible : public QAccessibleWidget {
public:
    explicit AnnouncementAccessible(QWidget* announcement)
        : QAccessibleWidget(announcement, QAccessible::Notification)
    {
    }

    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(qApp); }
};

// A picture, even while empty; named only while it shows one.
class PictureAccessible : public QAccessibleWidget {
public:
    explicit PictureAccessible(QWidget* picture)
        : QAccessibleWidget(picture, QAccessible::Graphic)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && static_cast<const QLabel*>(widget())->pixmap().isNull())
            return {};
        return QAccessibleWidget::text(t);
    }
};

// Screen readers read the texts of a window by their place, top to bottom
// first: counters side by side report the top of the highest, so that they
// are read from left to right whatever a pixel or two between them.
class CounterAccessible : public QAccessibleWidget {
public:
    explicit CounterAccessible(QWidget* counter)
        : QAccessibleWidget(counter, QAccessible::StaticText)
    {
    }

    QRect rect() const override
    {
        QRect place = QAccessibleWidget::rect();
        for (const CounterLabel* other :
             widget()->parentWidget()->findChildren<CounterLabel*>(Qt::FindDirectChildrenOnly))
            place.moveTop(std::min(place.top(), other->mapToGlobal(QPoint(0, 0)).y()));
        return place;
    }
};

// The meter as a text with a value: the level can still be read on demand,
// but Orca speaks the moving value of a progress bar only.
class LevelMeterAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit LevelMeterAccessible(QWidget* meter)
        : QAccessibleWidget(meter, QAccessible::StaticText)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return meter().value(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return meter().maximum(); }
    QVariant minimumValue() const override { return meter().minimum(); }
    QVariant minimumStepSize() const override { return 0; }

private:
    const LevelMeter& meter() const { return *static_cast<const LevelMeter*>(widget()); }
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
        return new AnnouncementAccessible(widget);
    if (className == QLatin1String(PictureLabel::staticMetaObject.className()))
        return new PictureAccessible(widget);
    if (className == QLatin1String(CounterLabel::staticMetaObject.className()))
        return new CounterAccessible(widget);
    if (className == QLatin1String(LevelMeter::staticMetaObject.className()))
        return new LevelMeterAccessible(widget);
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
