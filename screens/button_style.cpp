#include "button_style.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>
#include <QToolButton>

#include <algorithm>
#include <vector>

namespace {

// Where the shortcut letter of a caption stands, counting "&&" as one "&";
// -1 if the caption has none.
qsizetype shortcutLetterIndex(const QString& caption)
{
    // For "A && &B" the pair at 2 and 3 is skipped and the mark at 5 gives 6, the index of B. A
    // lone "&" at the very end marks nothing.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == u'&') {
            if (caption[i + 1] != u'&')
                return i + 1;
            ++i;
        }
    }
    return -1;
}

QString withoutShortcutMarks(QString caption)
{
    // The placeholder keeps each "&&" out of reach of the removal of single marks, then comes back
    // as one "&".
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(u'&');
    caption.replace(u'\x01', u'&');
    return caption;
}

// Fusion keeps each button face it draws, under a key made of the button's
// size, state and palette; but the palette there is the copy's identity
// (QPalette::cacheKey), not its colours, and each widget has a copy of its
// own: each of the menu's 23 buttons of one size had its face drawn anew
// before the first paint. Buttons are drawn with one shared copy of equal
// palettes instead, so that equal faces are drawn once.
QPalette sharedPalette(const QPalette& palette)
{
    // A few at most: the windows' own palettes, and one more each time the
    // desktop changes it; the oldest goes first.
    static std::vector<QPalette> known;
    constexpr std::size_t Kept = 8;
    auto found = std::find(known.begin(), known.end(), palette);
    if (found == known.end()) {
        if (known.size() == Kept)
            known.erase(known.begin());
        found = known.insert(known.end(), palette);
    }
    QPalette shared = *found;
    shared.setCurrentColorGroup(palette.currentColorGroup());
    return shared;
}

class ButtonStyle : public QProxyStyle {
public:
    // Fusion draws with the palette alone; a desktop's style may not (a dark
    // one paints its own dark faces whatever the palette says).
    ButtonStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (element == CE_PushButton && button)
            return drawPushButton(*button, painter, widget);
        if (element == CE_CheckBox && button)
            return drawCheckBox(*button, painter, widget);
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    // The menu's exercise buttons show the focus with the same frame.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option);
        if (control != CC_ToolButton || !button)
            return QProxyStyle::drawComplexControl(control, option, painter, widget);

        QStyleOptionToolButton plain = *button;
        plain.state &= ~(State_HasFocus | State_KeyboardFocusChange);
        plain.palette = sharedPalette(plain.palette);
        QProxyStyle::drawComplexControl(control, &plain, painter, widget);
        if (button->state & State_HasFocus)
            drawFocusFrame(*button, *painter);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element == PE_Frame && qobject_cast<const QAbstractScrollArea*>(widget) && widget->hasFocus())
            drawTextColouredFrame(option->rect, widget, *painter);
    }

    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                      const QString& text, QPalette::ColorRole textRole) const override
    {
        const qsizetype letter = shortcutLetterIndex(text);
        // The underline is placed for a single line of text, so captions with a line break stay
        // with the base style.
        if (letter < 0 || !(flags & Qt::TextShowMnemonic) || text.contains(u'\n'))
            return QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);

        // TextHideMnemonic still takes the marks out of the drawn text but leaves out the base
        // style's underline, which would otherwise double the one drawn here.
        const int plainFlags = (flags & ~Qt::TextShowMnemonic) | Qt::TextHideMnemonic;
        QProxyStyle::drawItemText(painter, rect, plainFlags, palette, enabled, text, textRole);

        const QFontMetrics metrics = painter->fontMetrics();
        const QRect drawn = metrics.boundingRect(rect, plainFlags, text);
        // letter - 1 is the "&" itself, so only the text before it is measured, as it appears on
        // screen. In "&FIN" that text is empty and the line starts at the caption's left edge.
        const int left = drawn.left() + metrics.horizontalAdvance(withoutShortcutMarks(text.left(letter - 1)));
        const int width = metrics.horizontalAdvance(text[letter]);
        const int thickness = std::max(1, metrics.lineWidth());
        // The top plus the ascent is the baseline; the line lies below the font's own underline
        // position by its thickness and one pixel more.
        const int y = drawn.top() + metrics.ascent() + metrics.underlinePos() + thickness + 1;
        painter->save();
        painter->setPen(QPen(palette.brush(textRole), thickness));
        painter->drawLine(left, y, left + width - 1, y);
        painter->restore();
    }

private:
    void drawPushButton(const QStyleOptionButton& button, QPainter* painter, const QWidget* widget) const
    {
        // The style marks the default button, and the focused one only after
        // a Tab, in the same way: the frame below says it alone.
        QStyleOptionButton plain = button;
        plain.features &= ~(QStyleOptionButton::DefaultButton | QStyleOptionButton::AutoDefaultButton);
        plain.state &= ~(State_HasFocus | State_KeyboardFocusChange);
        plain.palette = sharedPalette(plain.palette);
        QProxyStyle::drawControl(CE_PushButton, &plain, painter, widget);
        if (button.state & State_HasFocus)
            drawFocusFrame(button, *painter);
    }

    // The check boxes and the text box show the focus with a frame all round
    // in their own text colour, which was chosen to stand out from what lies
    // around them; the style's own mark is faint on the menu's navy.
    void drawCheckBox(const QStyleOptionButton& box, QPainter* painter, const QWidget* widget) const
    {
        QStyleOptionButton plain = box;
        plain.state &= ~State_HasFocus;
        QProxyStyle::drawControl(CE_CheckBox, &plain, painter, widget);
        if (box.state & State_HasFocus)
            drawTextColouredFrame(box.rect, widget, *painter);
    }

    static void drawFocusFrame(const QStyleOption& button, QPainter& painter)
    {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        // The Active group keeps the frame's colour the same whether or not the window is active.
        painter.setPen(QPen(button.palette.color(QPalette::Active, QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(button.rect).adjusted(3, 3, -3, -3), 2, 2);
        painter.restore();
    }

    static void drawTextColouredFrame(const QRect& rect, const QWidget* widget, QPainter& painter)
    {
        if (!widget)
            return;
        painter.save();
        painter.setPen(QPen(widget->palette().color(QPalette::Active, widget->foregroundRole()), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect).adjusted(1, 1, -1, -1));
        painter.restore();
    }
};

}  // namespace

void useButtonStyle(QWidget& window)
{
    // One for the whole run, gone with the application after the windows.
    static ButtonStyle* const style = [] {
        auto* made = new ButtonStyle;
        made->setParent(qApp);
        return made;
    }();
    window.setStyle(style);
    for (QWidget* control : window.findChildren<QWidget*>())
        control->setStyle(style);
}
