#include "fonts.h"

#include <QFont>

#include <array>

namespace {

struct FontSubstitute {
    const char* layoutFamily;
    const char* installedFamily;
};

// Liberation Sans has Arial's metrics; DejaVu Sans is drawn on Verdana's wide
// proportions, and its bold is the heaviest installed sans for Arial Black.
constexpr std::array FontSubstitutes{
    FontSubstitute{"MS Sans Serif", "Liberation Sans"},
    FontSubstitute{"Arial",         "Liberation Sans"},
    FontSubstitute{"Arial Black",   "DejaVu Sans"},
    FontSubstitute{"Verdana",       "DejaVu Sans"},
};

} // namespace

void useInstalledFonts()
{
    for (const auto& [layoutFamily, installedFamily] : FontSubstitutes)
        QFont::insertSubstitution(layoutFamily, installedFamily);
}
