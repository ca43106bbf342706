#pragma once

#include <QAccessible>
#include <QLabel>
#include <QPixmap>

// A picture of the exercise screen. A screen reader sees it as a picture
// even while it is empty (a QLabel with no picture passes for a text, which
// Orca reads out with the window), and hears its name only while it shows
// one. Promoted from QLabel in the forms; hides QLabel's setters so that
// each change of picture is told.
class PictureLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    void setPixmap(const QPixmap& picture)
    {
        const bool wasEmpty = pixmap().isNull();
        QLabel::setPixmap(picture);
        tellIfShownChanged(wasEmpty);
    }

    void clear()
    {
        const bool wasEmpty = pixmap().isNull();
        QLabel::clear();
        tellIfShownChanged(wasEmpty);
    }

private:
    void tellIfShownChanged(bool wasEmpty)
    {
        if (wasEmpty == pixmap().isNull())
            return;
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
};
