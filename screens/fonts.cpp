#include "fonts.h"

#include <QFont>
#include <QWidget>

#include <array>

namespace {

struct FontSubstitute {
    const char* layoutFamily;
    const char* installedFamily;
};

// Liberation Sans has Arial's metrics; DejaVu Sans is drawn on Verdana's wide
// proportions, and its bold is the heaviest installed sans for Arial Black.
// clang-format off
constexpr std::array FontSubstitutes{
    FontSubstitute{"MS Sans Serif", "Liberation Sans"},
    FontSubstitute{"Arial",         "Liberation Sans"},
    FontSubstitute{"Arial Black",   "DejaVu Sans"},
    FontSubstitute{"Verdana",       "DejaVu Sans"},
};
// clang-format on

}  // namespace

void useInstalledFonts()
{
    for (const auto& [layoutFamily, installedFamily] : FontSubstitutes)
        QFont::insertSubstitution(layoutFamily, installedFamily);
}

void useInstalledFamilies(QWidget& window)
{
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    widgets.prepend(&window);
    for (QWidget* widget : widgets) {
        if (!widget->testAttribute(Qt::WA_SetFont))
            continue;
        QFont font = widget->font();
        const QString family = font.families().value(0);
        for (const auto& [layoutFamily, installedFamily] : FontSubstitutes) {
            if (family == QLatin1String(layoutFamily)) {
                font.setFamilies({QString::fromLatin1(installedFamily)});
                widget->setFont(font);
                break;
            }
        }
    }
}
