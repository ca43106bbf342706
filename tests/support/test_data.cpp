/*
 * Tells which test picture a label shows by looking its pixmap's width up in Pictures.
 */
#include "test_data.h"

#include <QLabel>

QString pictureIn(const QLabel& image)
{
    if (image.pixmap().isNull())
        return QStringLiteral("-");
    for (const auto& [name, width] : Pictures)
        if (image.pixmap().width() == width)
            return name;
    return QStringLiteral("?");
}
