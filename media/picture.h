#pragma once

#include <QImage>
#include <QString>

// Reads a picture file: the decoder is chosen by the extension, in any case
// (".bmp" bitmap; ".jpg" or ".jpeg" JPEG). Throws Failure with the user's
// message when the file cannot be opened or decoded.
QImage loadPicture(const QString& fileName);

// Where a JPEG's bytes come from: a data file, or a stand-in in a test.
class ByteReader {
public:
    virtual ~ByteReader() = default;
    // Reads on from where the last read stopped, at most `maxBytes` into
    // `buffer`; returns the number of bytes read, 0 at the end. A failed read
    // gives what came before it and sets failed().
    virtual qint64 read(char* buffer, qint64 maxBytes) noexcept = 0;
    virtual bool failed() const = 0;
};

// Decodes the JPEG that `input` holds, as loadPicture() does a ".jpg" file.
QImage readJpeg(ByteReader& input);
