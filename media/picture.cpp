#include "picture.h"

#include "error_report.h"

#include <QFile>
#include <QImageReader>
#include <QtEndian>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// A data file declaring more than this is refused before anything is
// allocated for its pixels.
constexpr unsigned MaxSide = 16384;
constexpr qint64 MaxPictureBytes = 256 * 1024 * 1024;

constexpr qsizetype BitmapFileHeaderSize = 14;
constexpr qsizetype BitmapDimensionsEnd = 26;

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

// The dimensions come right after the 14-byte file header, in the old
// 12-byte core header as 16-bit values, in every later header as 32-bit ones
// (a negative height for a top-down bitmap).
bool declaresHugeBitmap(const QByteArray& header)
{
    if (header.size() < BitmapDimensionsEnd)
        return false;
    const char* info = header.constData() + BitmapFileHeaderSize;
    if (qFromLittleEndian<quint32>(info) == 12)
        return !fitsInMemory(qFromLittleEndian<quint16>(info + 4), qFromLittleEndian<quint16>(info + 6));
    return !fitsInMemory(std::abs(qint64{qFromLittleEndian<qint32>(info + 4)}),
                         std::abs(qint64{qFromLittleEndian<qint32>(info + 8)}));
}

QImage readBitmap(QFile& file)
{
    const QByteArray header = file.peek(BitmapDimensionsEnd);
    if (header.size() < BitmapFileHeaderSize)
        throw Failure(QStringLiteral("Erreur de lecture du flux"));
    if (!header.startsWith("BM") || declaresHugeBitmap(header))
        throw invalidBitmap();
    QImageReader reader(&file, "bmp");
    const QImage image = reader.read();
    if (image.isNull())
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
