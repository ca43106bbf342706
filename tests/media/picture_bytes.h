#pragma once

// Picture files made in memory, for the tests of the picture reader and of
// the screens: a good bitmap and JPEG, and the means to make them lie.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>
#include <QtEndian>

inline QByteArray encoded(const QImage& image, const char* format, int quality = 100)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// The colour of a sample's upper half.
inline const QColor SampleRed(200, 30, 40);

// Red, with a gradient below so that a JPEG has a real amount of pixel data.
inline QImage sample(int width = 64, int height = 48)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(SampleRed);
    QPainter painter(&image);
    QLinearGradient gradient(0, height / 2, width, height);
    gradient.setColorAt(0, Qt::blue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(0, height / 2, width, height - height / 2, gradient);
    return image;
}

inline QByteArray goodBitmap()
{
    return encoded(sample(), "BMP");
}

inline QByteArray goodJpeg()
{
    return encoded(sample(), "JPG");
}

inline QByteArray withLittleEndian32(QByteArray bytes, qsizetype at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
    return bytes;
}

inline QString jpegError(int code)
{
    return QStringLiteral("Erreur JPEG #%1").arg(code);
}
