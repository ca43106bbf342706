#include "window_palette.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QLabel>
#include <QPainter>
#include <QStyle>

namespace {

constexpr int OutlineWidth = 2;

class OutlineEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    QRectF boundingRectFor(const QRectF& rect) const override
    {
        return rect.adjusted(-OutlineWidth, -OutlineWidth, OutlineWidth, OutlineWidth);
    }

protected:
    void draw(QPainter* painter) override
    {
        QPoint offset;
        const QPixmap text = sourcePixmap(Qt::DeviceCoordinates, &offset, PadToEffectiveBoundingRect);
        // The text's own shape in black, drawn around it at every offset
        // within the outline's width, then the text over it.
        QPixmap outline(text.size());
        outline.setDevicePixelRatio(text.devicePixelRatio());
        outline.fill(Qt::transparent);
        {
            QPainter shape(&outline);
            shape.drawPixmap(0, 0, text);
            shape.setCompositionMode(QPainter::CompositionMode_SourceIn);
            shape.fillRect(outline.rect(), Qt::black);
        }
        const QTransform world = painter->worldTransform();
        painter->setWorldTransform(QTransform());
        const qreal step = text.devicePixelRatio();
        for (int dx = -OutlineWidth; dx <= OutlineWidth; ++dx)
            for (int dy = -OutlineWidth; dy <= OutlineWidth; ++dy)
                painter->drawPixmap(offset + QPointF(dx, dy) * step, outline);
        painter->drawPixmap(offset, text);
        painter->setWorldTransform(world);
    }
};

}  // namespace

void useDesignedPalette(QWidget& window)
{
    // resolve() keeps the roles the layout sets and takes the rest from the
    // style's light palette; every role is then the window's own, so a later
    // change of the desktop's palette leaves the window alone.
    window.setPalette(window.palette().resolve(QApplication::style()->standardPalette()));
}

void outlineText(QLabel& label)
{
    label.setGraphicsEffect(new OutlineEffect(&label));
}
