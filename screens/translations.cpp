#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

void useFrenchQtTexts()
{
    // Debian's qt6-translations-l10n; without it, Qt's texts stay English.
    static QTranslator qtTexts;
    if (qtTexts.isEmpty()
        && !qtTexts.load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    QCoreApplication::installTranslator(&qtTexts);
}
