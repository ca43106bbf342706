#pragma once

#include <QImage>
#include <QString>

// Reads a picture file: the decoder is chosen by the extension, in any case
// (".bmp" bitmap; ".jpg" or ".jpeg" JPEG). Throws Failure with the user's
// message when the file cannot be opened or decoded.
QImage loadPicture(const QString& fileName);
