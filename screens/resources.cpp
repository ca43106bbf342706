#include "resources.h"

#include "picture.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QResource>

#include <algorithm>
#include <cstring>
#include <future>
#include <map>

namespace {

// The bytes of a picture compiled into the program, for the JPEG reader.
// Read through QResource, not QFile: it may run before the application is
// made, on another thread, and the first thread to make a QObject becomes
// Qt's main thread.
class ResourceInput : public ByteReader {
public:
    explicit ResourceInput(const QString& resource)
        : m_bytes(QResource(resource).uncompressedData())
    {
    }

    qint64 read(char* buffer, qint64 maxBytes) noexcept override
    {
        const qint64 count = std::min(maxBytes, qint64(m_bytes.size()) - m_position);
        std::memcpy(buffer, m_bytes.constData() + m_position, size_t(count));
        m_position += count;
        return count;
    }

    bool failed() const override { return false; }

private:
    QByteArray m_bytes;
    qint64 m_position = 0;
};

QString doubleDensityName(const char* resource)
{
    QString name = QString::fromLatin1(resource);
    return name.insert(name.lastIndexOf(u'.'), QLatin1String("@2x"));
}

// Told the format, and not to guess it, the reader goes straight to Qt's own
// PNG decoder: guessing would first load every image plug-in to ask each of
// them. A "@2x" name gives the picture a device pixel ratio of 2.
QPixmap readPng(const QString& resource)
{
    QImageReader reader(resource, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

bool highDensity()
{
    return qApp->devicePixelRatio() > 1.0;
}

QImage decodeJpeg(const QString& resource)
{
    ResourceInput input(resource);
    return readJpeg(input);
}

// Touched by the main thread only; the decoding runs on others.
std::map<QString, std::future<QImage>>& decodedAhead()
{
    static std::map<QString, std::future<QImage>> pictures;
    return pictures;
}

}  // namespace

// Only the copy the screen needs is decoded, with the program's own JPEG
// reader: Qt's image plug-ins and icon engines cost more to load than the
// pictures cost to decode, and this runs before the menu is first painted.
// Past a ratio of 2 the double-density copy is enlarged, between 1 and 2 it
// is reduced, as an icon's pixmap would be.
QPixmap windowPicture(const char* resource)
{
    const bool doubled = highDensity();
    const QString name = QString::fromLatin1(resource);
    auto ahead = decodedAhead().extract(name);
    QImage picture =
        !ahead.empty() && !doubled ? ahead.mapped().get() : decodeJpeg(doubled ? doubleDensityName(resource) : name);
    if (doubled) {
        const qreal ratio = qApp->devicePixelRatio();
        const QSize layoutSize = picture.size() / 2;
        if (ratio != 2.0)
            picture = picture.scaled(layoutSize * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        picture.setDevicePixelRatio(ratio);
    }
    return QPixmap::fromImage(std::move(picture));
}

void decodeAhead(std::initializer_list<const char*> resources)
{
    for (const char* resource : resources) {
        const QString name = QString::fromLatin1(resource);
        decodedAhead()[name] = std::async(std::launch::async, decodeJpeg, name);
    }
}

// Built from pixmaps rather than from the file name, which would look up an
// icon engine plug-in for the file's type first.
QIcon windowGlyph(const char* resource)
{
    QIcon glyph(readPng(QString::fromLatin1(resource)));
    if (highDensity())
        glyph.addPixmap(readPng(doubleDensityName(resource)));
    return glyph;
}
