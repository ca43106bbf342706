#include "picture.h"

#include "data_file.h"
#include "error_report.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// A data file declaring more than this is refused before anything is
// allocated for its pixels. 128 MiB is also the most Qt's bitmap reader takes.
constexpr unsigned MaxSide = 16384;
constexpr qint64 MaxPictureBytes = 128 * 1024 * 1024;
// No file holding a picture within that cap is larger than this: the pixels,
// a header, a palette. A JPEG is read up to it and no further.
constexpr qint64 MaxPictureFileBytes = MaxPictureBytes + 1024 * 1024;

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
    qint64 rowsEnd = 0;                           // where the pixel rows end, when uncompressed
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
        alpha = compression == Bitfields && infoSize >= 108 && headerField(header, info + 52, 4) != 0;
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

Failure readError()
{
    return Failure(QStringLiteral("Erreur de lecture du flux"));
}

// Qt's reader leaves alone the pixels that a file cut short or a run-length
// skip never gives, and reads into the image it is handed when that has the
// size and format it would make. Handed a cleared one, such pixels show as
// colour 0 instead of whatever the memory held before.
QImage readBitmap(DataFile& file)
{
    QByteArray bytes = file.read(BitmapLayoutEnd);
    if (file.failed() || bytes.size() < BitmapFileHeaderSize)
        throw readError();
    const std::optional<BitmapLayout> layout = layoutOf(bytes);
    if (!bytes.startsWith("BM") || (layout && !fitsInMemory(layout->width, layout->height))
        || file.size() > MaxPictureFileBytes)
        throw invalidBitmap();
    bytes += file.read(MaxPictureFileBytes + 1 - bytes.size());
    if (file.failed())
        throw readError();
    // Qt's reader would paint the rows of a file cut short black and call it
    // a success.
    if (bytes.size() > MaxPictureFileBytes || (layout && bytes.size() < layout->rowsEnd))
        throw invalidBitmap();
    QImage image;
    if (layout) {
        image = QImage(int(layout->width), int(layout->height), layout->format);
        image.fill(0);
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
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

// The decoder pulls the file through this a block at a time, and no further
// than a picture file can go. At the end of the data, or at the cap, it meets
// an end marker, as with libjpeg's own sources; a read that fails stops it.
struct JpegSource {
    jpeg_source_mgr manager;
    ByteReader* input;
    qint64 left;
    bool started;
    JOCTET block[4096];
};

boolean fillJpegInput(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<JpegSource*>(info->src);
    qint64 got = source->input->read(reinterpret_cast<char*>(source->block),
                                     std::min<qint64>(sizeof source->block, source->left));
    if (source->input->failed())
        ERREXIT(info, JERR_FILE_READ);
    source->left -= got;
    if (got == 0) {
        if (!source->started)
            ERREXIT(info, JERR_INPUT_EMPTY);
        WARNMS(info, JWRN_JPEG_EOF);
        source->block[0] = 0xFF;
        source->block[1] = JPEG_EOI;
        got = 2;
    }
    source->started = true;
    source->manager.next_input_byte = source->block;
    source->manager.bytes_in_buffer = static_cast<std::size_t>(got);
    return TRUE;
}

void skipJpegInput(j_decompress_ptr info, long count)
{
    jpeg_source_mgr* source = info->src;
    while (count > static_cast<long>(source->bytes_in_buffer)) {
        count -= static_cast<long>(source->bytes_in_buffer);
        fillJpegInput(info);
    }
    if (count > 0) {
        source->next_input_byte += count;
        source->bytes_in_buffer -= static_cast<std::size_t>(count);
    }
}

void noJpegAction(j_decompress_ptr /*info*/) {}

// Print software writes CMYK, often with the Adobe marker, which stores
// every ink inverted. `row` holds C, M, Y, K bytes and receives the RGB32
// pixels in their place.
void inksToRgb(uchar* row, JDIMENSION width, bool inverted)
{
    auto* pixel = reinterpret_cast<QRgb*>(row);
    for (JDIMENSION x = 0; x < width; ++x, row += 4) {
        const int k = inverted ? row[3] : 255 - row[3];
        const auto channel = [&](uchar ink) { return (inverted ? ink : 255 - ink) * k / 255; };
        pixel[x] = qRgb(channel(row[0]), channel(row[1]), channel(row[2]));
    }
}

// Returns 0 once `image` holds the picture, otherwise the decoder's message
// number. Only plain C data lives in this frame, as libjpeg leaves it by
// longjmp.
int decodeJpeg(ByteReader& input, QImage& image)
{
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    JpegSource source{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = stopDecoding;
    errors.manager.emit_message = onJpegMessage;
    if (setjmp(errors.failed)) {
        jpeg_destroy_decompress(&info);
        return errors.manager.msg_code;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = MaxPictureBytes;
    source.manager.init_source = noJpegAction;
    source.manager.fill_input_buffer = fillJpegInput;
    source.manager.skip_input_data = skipJpegInput;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = noJpegAction;
    source.input = &input;
    source.left = MaxPictureFileBytes;
    info.src = &source.manager;
    jpeg_read_header(&info, TRUE);
    if (!fitsInMemory(info.image_width, info.image_height))
        ERREXIT1(&info, JERR_IMAGE_TOO_BIG, MaxSide);
    const bool inks = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = inks ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                   inks ? QImage::Format_RGB32 : QImage::Format_RGB888);
    if (image.isNull())
        ERREXIT1(&info, JERR_OUT_OF_MEMORY, 0);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
        if (inks)
            inksToRgb(row, info.output_width, info.saw_Adobe_marker);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return 0;
}

class FileInput : public ByteReader {
public:
    explicit FileInput(DataFile& file)
        : m_file(file)
    {
    }
    qint64 read(char* buffer, qint64 maxBytes) noexcept override { return m_file.read(buffer, maxBytes); }
    bool failed() const override { return m_file.failed(); }

private:
    DataFile& m_file;
};

}  // namespace

// A read error is the file's fault, not the picture's, and says so as the
// bitmap reader does: the decoder would show a progressive picture read in
// part as a whole one.
QImage readJpeg(ByteReader& input)
{
    QImage image;
    const int error = decodeJpeg(input, image);
    if (input.failed())
        throw readError();
    if (error)
        throw Failure(QStringLiteral("Erreur JPEG #%1").arg(error));
    return image;
}

QImage loadPicture(const QString& fileName)
{
    const QString extension = extensionOf(fileName);
    const bool bitmap = extension.compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0;
    const bool jpeg = extension.compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0
                   || extension.compare(QLatin1String("jpeg"), Qt::CaseInsensitive) == 0;
    if (!bitmap && !jpeg)
        throw Failure(QStringLiteral("Extension de fichier graphique inconnue (.%1)").arg(extension));
    DataFile file(fileName);
    if (!file.isOpen())
        throw Failure(QStringLiteral("Impossible d'ouvrir le fichier %1").arg(fileName));
    if (bitmap)
        return readBitmap(file);
    FileInput input(file);
    return readJpeg(input);
}
