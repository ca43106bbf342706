/*
 * Checks the text shown for an error and the exception that carries it. The first test runs a
 * table of messages through reportText; the second reads one accented message back from Failure in
 * both its forms.
 */
#include "error_report.h"
#include "qstring_print.h"

#include <gtest/gtest.h>

#include <array>

namespace {

struct PeriodCase {
    const char* message;
    const char* shown;
};

// clang-format off
constexpr std::array periodCases{
    PeriodCase{"Image bitmap incorrecte", "Image bitmap incorrecte."},
    PeriodCase{"Déjà fini.",              "Déjà fini."},
    PeriodCase{"",                        ""},
    PeriodCase{"Erreur JPEG #53",         "Erreur JPEG #53."},
    PeriodCase{"(.png)",                  "(.png)"},
    PeriodCase{"fin !",                   "fin !"},
    PeriodCase{"trait-",                  "trait-"},
    PeriodCase{"espace ",                 "espace "},
    PeriodCase{"dossier/",                "dossier/."},
    PeriodCase{"fenêtre é",               "fenêtre é."},
};
// clang-format on

}  // namespace

// The period is U+002E. A final space, !, ) or - sorts before it and stays bare, as does a period
// itself; the slash, U+002F, comes just after and gets one, as letters, digits and é do.
TEST(ReportText, AddsAPeriodOnlyAfterACharacterThatSortsAfterIt)
{
    for (const PeriodCase& row : periodCases) {
        SCOPED_TRACE(row.message);
        EXPECT_EQ(reportText(QString::fromUtf8(row.message)), QString::fromUtf8(row.shown));
    }
}

TEST(FailureText, RoundTripsThroughUtf8)
{
    const Failure failure(QStringLiteral("Impossible de focaliser une fenêtre désactivée ou invisible"));
    EXPECT_STREQ(failure.what(), "Impossible de focaliser une fenêtre désactivée ou invisible");
    EXPECT_EQ(failure.message(), QStringLiteral("Impossible de focaliser une fenêtre désactivée ou invisible"));
}
