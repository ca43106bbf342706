/*
 * Paints the program's windows into images and judges them by their pixels. One test builds the
 * windows under several desktop palettes, cuts out the box of each caption and demands a minimum
 * contrast in it, with a separate measure for the outlined letter. The other paints the same
 * buttons with the program's button style and with plain Fusion and demands identical images. The
 * application palette is shared by the whole process, so it is saved once at the start and put
 * back after each test, once the windows are gone.
 */
#include "U_jouer1.h"
#include "U_une.h"
#include "button_style.h"
#include "contrast.h"
#include "fonts.h"
#include "silent_audio.h"
#include "test_windows.h"

#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

// A light letter on a light background needs a dark outline: its brightest
// pixel (the letter) against its darkest (the outline), and the outline
// against the background.
double outlinedLetterContrast(const QImage& box)
{
    // The commonest colour is taken for the background, so the box must hold more background than
    // letter. Both extremes start from it: an empty box ends up comparing a colour with itself and
    // gets the lowest result.
    const QRgb background = mostFrequent(box);
    QRgb lightest = background;
    QRgb darkest = background;
    for (int y = 0; y < box.height(); ++y) {
        for (int x = 0; x < box.width(); ++x) {
            const QRgb pixel = box.pixel(x, y);
            if (luminance(pixel) > luminance(lightest))
                lightest = pixel;
            if (luminance(pixel) < luminance(darkest))
                darkest = pixel;
        }
    }
    // Both edges have to stand out, letter against outline and outline against background, so the
    // weaker of the two is the result.
    return std::min(contrast(lightest, darkest), contrast(darkest, background));
}

QPalette darkPalette()
{
    // This constructor takes the button colour, then the window colour, and derives the other
    // roles from them; the calls below replace the derived text and base colours.
    QPalette dark(QColor(53, 53, 53), QColor(42, 42, 42));
    dark.setColor(QPalette::WindowText, QColor(220, 220, 220));
    dark.setColor(QPalette::ButtonText, QColor(220, 220, 220));
    dark.setColor(QPalette::Text, QColor(220, 220, 220));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    return dark;
}

QPalette highContrastPalette()
{
    // Button and window are both black here, so nothing but the text and highlight colours set
    // below stands out.
    QPalette contrast(Qt::black, Qt::black);
    contrast.setColor(QPalette::WindowText, Qt::yellow);
    contrast.setColor(QPalette::ButtonText, Qt::yellow);
    contrast.setColor(QPalette::Text, Qt::white);
    contrast.setColor(QPalette::Base, Qt::black);
    contrast.setColor(QPalette::Highlight, Qt::cyan);
    return contrast;
}

}  // namespace

// Every caption of both windows stays readable whatever the desktop's palette:
// the windows keep the palette they were designed on.
class PaletteTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void captionsKeepTheirContrast_data();
    void captionsKeepTheirContrast();
    void buttonsWearTheirOwnColours();

private:
    // Declared before m_windows and therefore destroyed after it, as the windows are given a
    // reference to it.
    SilentAudio m_audio;
    std::optional<TestWindows> m_windows;
    QPalette m_desktop;
};

void PaletteTests::initTestCase()
{
    // Taken before any test changes the palette. It also serves as the "light" row, since Qt Test
    // runs this slot before the data functions.
    m_desktop = QGuiApplication::palette();
}

void PaletteTests::cleanup()
{
    // The windows go first, so they do not have to take in the palette change that follows.
    m_windows.reset();
    QApplication::setPalette(m_desktop);
}

void PaletteTests::captionsKeepTheirContrast_data()
{
    QTest::addColumn<QPalette>("desktop");
    QTest::addColumn<bool>("changedAfterStart");

    QTest::newRow("light") << m_desktop << false;
    QTest::newRow("dark") << darkPalette() << false;
    QTest::newRow("high contrast") << highContrastPalette() << false;
    // The same colours as the "dark" row, but set when the windows already exist, which tests the
    // change reaching finished widgets instead of the palette found at creation.
    QTest::newRow("dark, switched while running") << darkPalette() << true;
}

void PaletteTests::captionsKeepTheirContrast()
{
    QFETCH(QPalette, desktop);
    QFETCH(bool, changedAfterStart);

    if (!changedAfterStart)
        QApplication::setPalette(desktop);
    // Built between the two possible palette changes, so each row sets the palette exactly once,
    // before or after this line.
    m_windows.emplace(ClockSource{}, m_audio);
    if (changedAfterStart)
        QApplication::setPalette(desktop);
    TF_une& menu = m_windows->menu();
    TF_jouer1& screen = m_windows->screen();
    // What the screen shows in use: the answer keys enabled, the reference
    // row shown, a letter, the counters.
    for (QPushButton* button : {screen.A, screen.D, screen.G, screen.E, screen.Button2, screen.Button7})
        button->setEnabled(true);
    screen.Label3->setText("d");
    // The label's geometry is used further down to cut the letter out of the picture, so it must
    // fit the new text.
    screen.Label3->adjustSize();
    menu.Label1->setText("12:34:56");
    menu.Label1->adjustSize();

    struct Caption {
        QWidget* control;
        QRect box;  // in the control, where the text is drawn
    };
    std::vector<Caption> captions;
    // Inside the bevel and the focus frame.
    const auto inner = [](QWidget* control) { return Caption{control, control->rect().adjusted(6, 6, -6, -6)}; };
    // Disabled buttons are passed over; the contrast demanded below is for captions of controls in
    // use.
    for (QToolButton* button : menu.findChildren<QToolButton*>())
        if (button->isEnabled())
            captions.push_back(inner(button));
    captions.push_back(inner(menu.BitBtn1));
    for (QCheckBox* box : {menu.CheckBox1, menu.CheckBox2, menu.CheckBox3, menu.CheckBox4}) {
        // The style needs the box's state and size to work out where the text goes. Measuring only
        // that part keeps the tick square out of the contrast.
        QStyleOptionButton option;
        option.initFrom(box);
        captions.push_back({box, box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box)});
    }
    captions.push_back({menu.Label1, menu.Label1->rect()});
    for (QPushButton* button : {screen.Button1, screen.BitBtn1, screen.A, screen.D, screen.G, screen.E})
        captions.push_back(inner(button));
    // These two lose only 4 pixels at each side instead of 6, which leaves more of their width to
    // the caption.
    for (QPushButton* button : {screen.Button2, screen.Button7})
        captions.push_back({button, button->rect().adjusted(4, 6, -4, -6)});
    captions.push_back({screen.Label1, screen.Label1->rect()});
    captions.push_back({screen.Label2, screen.Label2->rect()});

    // Each window is painted once into an image and the captions are cut from it. grab() also
    // works for a window that is not on the screen, as the exercise screen here.
    const QImage menuShot = menu.grab().toImage();
    const QImage screenShot = screen.grab().toImage();
    for (const Caption& caption : captions) {
        QWidget* window = caption.control->window();
        const QImage& shot = window == &menu ? menuShot : screenShot;
        // Caption boxes are relative to their control, while the picture starts at the window's
        // corner, so the corner is translated first.
        const QRect box(caption.control->mapTo(window, caption.box.topLeft()), caption.box.size());
        const double ratio = captionContrast(shot.copy(box));
        QVERIFY2(ratio >= 4.5,
                 qPrintable(QStringLiteral("%1 \"%2\": %3:1")
                                .arg(caption.control->objectName(), caption.control->property("text").toString())
                                .arg(ratio, 0, 'f', 2)));
    }
    // Widened by 3 pixels on each side so that the outline and some background around it are in
    // the cut.
    const QRect letter = screen.Label3->geometry().adjusted(-3, -3, 3, 3);
    const double ratio = outlinedLetterContrast(screenShot.copy(letter));
    QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("letter aid: %1:1").arg(ratio, 0, 'f', 2)));
}

// Buttons of one size but of other colours or states, painted together as
// a window paints them, each look as the plain style draws it alone: the
// faces the style keeps for equal palettes are never handed to a button of
// other colours, nor of another colour group.
void PaletteTests::buttonsWearTheirOwnColours()
{
    const QPalette designed = QApplication::style()->standardPalette();
    QPalette red = designed;
    // Without a colour group, setColor() changes the role in all groups, so this palette is red
    // when disabled too; the next one differs from it only there.
    red.setColor(QPalette::Button, QColor(200, 40, 40));
    QPalette groups = red;  // red while enabled, green while disabled
    groups.setColor(QPalette::Disabled, QPalette::Button, QColor(40, 160, 40));
    QPalette equal;  // the designed colours in another copy
    // Copied brush by brush because assigning the palette would share its data. The result has
    // equal colours but is a separate object, which a store of painted faces must treat alike.
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = QPalette::ColorGroup(group);
            const auto r = QPalette::ColorRole(role);
            equal.setBrush(g, r, designed.brush(g, r));
        }
    struct Look {
        const char* name;
        QPalette palette;
        bool enabled;
    };
    // clang-format off
    const std::vector<Look> looks{
        {"designed", designed, true},       {"designed, another copy", equal, true},
        {"designed, disabled", designed, false}, {"red", red, true},
        {"red, disabled", red, false},      {"red, green when disabled", groups, true},
        {"green when disabled, disabled", groups, false},
    };
    // clang-format on

    const std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    // The plain style is created outside this loop because setStyle() does not take ownership: it
    // must outlive the reference buttons of both rounds.
    for (const bool tool : {true, false}) {
        QWidget styled;
        QWidget reference;
        for (QWidget* window : {&styled, &reference}) {
            // One band of 40 pixels for each look, 280 for the seven; a button fills 36 of it, and
            // the same bands are cut out again below.
            window->setFixedSize(160, 40 * int(looks.size()));
            for (std::size_t i = 0; i < looks.size(); ++i) {
                QAbstractButton* button =
                    tool ? static_cast<QAbstractButton*>(new QToolButton(window)) : new QPushButton(window);
                button->setText(QStringLiteral("Deux notes"));
                button->setGeometry(0, 40 * int(i), 160, 36);
                button->setPalette(looks[i].palette);
                button->setEnabled(looks[i].enabled);
                // Only the reference buttons are tied to plain Fusion; the others get the
                // program's style from useButtonStyle() after the loop.
                if (window == &reference)
                    button->setStyle(plain.get());
            }
        }
        useButtonStyle(styled);
        const QImage styledShot = styled.grab().toImage();
        const QImage referenceShot = reference.grab().toImage();
        for (std::size_t i = 0; i < looks.size(); ++i) {
            const QRect box(0, 40 * int(i), 160, 36);
            // The images must match exactly, so a single face taken from a button of other colours
            // or state fails, and the message names the kind of button and the look.
            QVERIFY2(styledShot.copy(box) == referenceShot.copy(box),
                     qPrintable(QStringLiteral("%1 button, %2").arg(tool ? "tool" : "push", looks[i].name)));
        }
    }
}

QTEST_MAIN(PaletteTests)
#include "palette_tests.moc"
