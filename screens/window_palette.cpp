#include "window_palette.h"

#include <QGraphicsEffect>
#include <QLabel>
#include <QPainter>

#include <array>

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

struct RoleColour {
    QPalette::ColorRole role;
    QRgb colour;  // with its alpha
};

// The light palette the windows were designed on, Qt's own for a desktop
// that asks for none. A style's standard palette will not do: under a dark
// desktop theme even Fusion's follows the desktop.
constexpr std::array<RoleColour, 20> LightColours{{
    // clang-format off
    {QPalette::WindowText, 0xff000000},      {QPalette::Button, 0xffefefef},
    {QPalette::Light, 0xffffffff},           {QPalette::Midlight, 0xffcacaca},
    {QPalette::Dark, 0xff9f9f9f},            {QPalette::Mid, 0xffb8b8b8},
    {QPalette::Text, 0xff000000},            {QPalette::BrightText, 0xffffffff},
    {QPalette::ButtonText, 0xff000000},      {QPalette::Base, 0xffffffff},
    {QPalette::Window, 0xffefefef},          {QPalette::Shadow, 0xff767676},
    {QPalette::Highlight, 0xff308cc6},       {QPalette::HighlightedText, 0xffffffff},
    {QPalette::Link, 0xff0000ff},            {QPalette::LinkVisited, 0xffff00ff},
    {QPalette::AlternateBase, 0xfff7f7f7},   {QPalette::ToolTipBase, 0xffffffdc},
    {QPalette::ToolTipText, 0xff000000},     {QPalette::PlaceholderText, 0x80000000},
    // clang-format on
}};

// Where a disabled control differs.
constexpr std::array<RoleColour, 7> LightDisabledColours{{
    {QPalette::WindowText, 0xffbebebe},
    {QPalette::Dark, 0xffbebebe},
    // clang-format off
    {QPalette::Text, 0xffbebebe},       {QPalette::ButtonText, 0xffbebebe},
    {QPalette::Base, 0xffefefef},       {QPalette::Shadow, 0xffb1b1b1},
    // clang-format on
    {QPalette::Highlight, 0xff919191},
}};

// Every role of every group set, so that each is the palette's own.
QPalette lightPalette()
{
    QPalette light;
    for (const RoleColour& row : LightColours)
        light.setColor(QPalette::All, row.role, QColor::fromRgba(row.colour));
    for (const RoleColour& row : LightDisabledColours)
        light.setColor(QPalette::Disabled, row.role, QColor::fromRgba(row.colour));
    return light;
}

}  // namespace

void useDesignedPalette(QWidget& window)
{
    // The layout's roles over the light palette: every role is then the
    // window's own. A widget takes from its window only the roles the window
    // sets itself; for the others it takes the desktop's palette for its
    // class, which a platform theme gives apart (GNOME's gives buttons and
    // check boxes dark faces of their own under a dark theme). With every
    // role its own, the window's colours reach every control, and a later
    // change of the desktop's palette leaves the window alone.
    window.setPalette(window.palette().resolve(lightPalette()));
}

void outlineText(QLabel& label)
{
    label.setGraphicsEffect(new OutlineEffect(&label));
}
