#include "picture.h"

#include "error_report.h"

#include <QFile>
#include <QImageReader>
#include <QtEndian>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// A data file declaring more than this is refused before anything is
// allocated for its pixels. 128 MiB is also the most Qt's bitmap reader takes.
constexpr unsigned MaxSide = 16384;
constexpr qint64 MaxPictureBytes = 128 * 1024 * 1024;

constexpr qsizetype BitmapFileHeaderSize = 14;
constexpr qsizetype BitmapDimensionsEnd = 26;
// Enough for every header field that decides the pixels' layout, up to the
// alpha mask of a version 4 header.
constexpr qsizetype BitmapLayoutEnd = 70;

bool fitsInMemory(qint64 width, qint64 height)
{
    return width <= MaxSide && height <= MaxSide && width * height * 4 <= MaxPictureBytes;
}

QString extensionOf(const QString& fileName)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? fileName.mid(dot + 1) : QString();
}

Failure invalidBitmap()
{
    return Failure(QStringLiteral("Image bitmap incorrecte"));
}

struct BitmapLayout {
    qint64 width = 0;
    qint64 height = 0;
    QImage::Format format = QImage::Format_Mono;  // the one Qt's reader makes
    qint64 rowsEnd = 0;    // where the pixel rows end, when uncompressed
};

quint32 headerField(const QByteArray& header, qsizetype at, qsizetype size)
{
    if (header.size() < at + size)
        return 0;
    const char* field = header.constData() + at;
    return size == 2 ? qFromLittleEndian<quint16>(field) : qFromLittleEndian<quint32>(field);
}

// The info header comes right after the 14-byte file header. The old 12-byte
// core header holds 16-bit dimensions and the bit count; every later one
// 32-bit dimensions (a negative height for a top-down bitmap), the bit count,
// the compression and, from version 4 on, an alpha mask.
std::optional<BitmapLayout> layoutOf(const QByteArray& header)
{
    if (header.size() < BitmapDimensionsEnd)
        return std::nullopt;
    constexpr qsizetype info = BitmapFileHeaderSize;
    const quint32 infoSize = headerField(header, info, 4);
    BitmapLayout layout;
    quint32 bits = 0;
    bool alpha = false;
    constexpr quint32 Uncompressed = 0, Bitfields = 3;
    quint32 compression = Uncompressed;
    if (infoSize == 12) {
        layout.width = headerField(header, info + 4, 2);
        layout.height = headerField(header, info + 6, 2);
        bits = headerField(header, info + 10, 2);
    } else {
        layout.width = std::abs(qint64{qint32(headerField(header, info + 4, 4))});
        layout.height = std::abs(qint64{qint32(headerField(header, info + 8, 4))});
        bits = headerField(header, info + 14, 2);
        compression = headerField(header, info + 16, 4);
        alpha = compression == Bitfields && infoSize >= 108
             && headerField(header, info + 52, 4) != 0;
    }
    // Only sizes that could be held in memory are worth the product, which
    // also keeps it from overflowing.
    if ((compression == Uncompressed || compression == Bitfields) && fitsInMemory(layout.width, layout.height)) {
        const qint64 rowBytes = (layout.width * bits + 31) / 32 * 4;
        layout.rowsEnd = headerField(header, 10, 4) + rowBytes * layout.height;
    }
    if (bits == 16 || bits == 24 || bits == 32)
        layout.format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    else if (bits == 4 || bits == 8)
        layout.format = QImage::Format_Indexed8;
    return layout;
}

// Qt's reader leaves alone the pixels that a file cut short or a run-length
// skip never gives, and reads into the image it is handed when that has the
// size and format it would make. Handed a cleared one, such pixels show as
// colour 0 instead of whatever the memory held before.
QImage readBitmap(QFile& file)
{
    const QByteArray header = file.peek(BitmapLayoutEnd);
    if (header.size() < BitmapFileHeaderSize)
        throw Failure(QStringLiteral("Erreur de lecture du flux"));
    const std::optional<BitmapLayout> layout = layoutOf(header);
    if (!header.startsWith("BM") || (layout && !fitsInMemory(layout->width, layout->height)))
        throw invalidBitmap();
    // Qt's reader would paint the rows of a file cut short black and call it
    // a success.
    if (layout && file.size() < layout->rowsEnd)
        throw invalidBitmap();
    QImage image;
    if (layout) {
        image = QImage(int(layout->width), int(layout->height), layout->format);
        image.fill(0);
    }
    QImageReader reader(&file, "bmp");
    if (!reader.read(&image) || image.isNull())
        throw invalidBitmap();
    return image;
}

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf failed;
};

[[noreturn]] void stopDecoding(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->failed, 1);
}

// Warnings are ignored, except the pixel data running out before the end of
// the picture: libjpeg would paint the missing part grey and call it a
// success. A file that lacks only its end marker still decodes.
void onJpegMessage(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code == JWRN_HIT_MARKER)
        stopDecoding(info);
}

// Returns 0 once `image` holds the picture, otherwise the decoder's message
// number. Only plain C data lives in this frame, as libjpeg leaves it by
// longjmp.
int decodeJpeg(const QByteArray& data, QImage& image)
{
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = stopDecoding;
    errors.manager.emit_message = onJpegMessage;
    if (setjmp(errors.failed)) {
        jpeg_destroy_decompress(&info);
        return errors.manager.msg_code;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = MaxPictureBytes;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    if (!fitsInMemory(info.image_width, info.image_height))
        ERREXIT1(&info, JERR_IMAGE_TOO_BIG, MaxSide);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                   QImage::Format_RGB888);
    if (image.isNull())
        ERREXIT1(&info, JERR_OUT_OF_MEMORY, 0);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return 0;
}

QImage readJpeg(QFile& file)
{
    QImage image;
    if (const int error = decodeJpeg(file.readAll(), image))
        throw Failure(QStringLiteral("Erreur JPEG #%1").arg(error));
    return image;
}

}  // namespace

QImage loadPicture(const QString& fileName)
{
    const QString extension = extensionOf(fileName);
    const bool bitmap = extension.compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0;
    const bool jpeg = extension.compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0
                   || extension.compare(QLatin1String("jpeg"), Qt::CaseInsensitive) == 0;
    if (!bitmap && !jpeg)
        throw Failure(QStringLiteral("Extension de fichier graphique inconnue (.%1)").arg(extension));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Impossible d'ouvrir le fichier %1").arg(fileName));
    return bitmap ? readBitmap(file) : readJpeg(file);
}
