/*
 * Writes good, damaged and unusual picture files to a temporary folder and checks what loadPicture
 * makes of them: the size and a few pixels, or the exact message of the Failure. The files come
 * from one sample image, red above and a gradient below, whose header fields are then overwritten
 * or whose bytes are cut short. Ink JPEGs are encoded directly with libjpeg. Read errors cannot be
 * had from a real file at will, so readJpeg is also fed by a reader that fails at a chosen byte.
 */
#include "error_report.h"
#include "picture.h"
#include "picture_bytes.h"
#include "qstring_print.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// Width and height sit at bytes 18 and 22 of a bitmap, after the 14-byte file header and the size
// of the second header. The pixels stay those of the 64 by 48 sample, so the header promises far
// more than the file holds. A negative height, which marks rows stored from the top, keeps its
// bits through the unsigned conversion.
QByteArray bitmapOfSize(qint32 width, qint32 height)
{
    return withLittleEndian32(withLittleEndian32(goodBitmap(), 18, width), 22, height);
}

// After the two bytes of the baseline frame marker come a two-byte length and one byte of
// precision, hence height at 5 and width at 7. JPEG stores the height first, and both big-endian.
QByteArray jpegOfSize(quint16 width, quint16 height)
{
    QByteArray bytes = goodJpeg();
    const qsizetype frame = bytes.indexOf("\xFF\xC0");
    qToBigEndian(height, bytes.data() + frame + 5);
    qToBigEndian(width, bytes.data() + frame + 7);
    return bytes;
}

// FF DA opens the scan, so what is left has complete headers and no pixel data at all.
QByteArray jpegCutBeforeThePixels()
{
    const QByteArray bytes = goodJpeg();
    return bytes.left(bytes.indexOf("\xFF\xDA"));
}

// Cuts halfway between the scan's marker and the end of the file, so decoding starts well and then
// runs out of data.
QByteArray jpegCutInsideThePixels()
{
    const QByteArray bytes = goodJpeg();
    const qsizetype scan = bytes.indexOf("\xFF\xDA");
    return bytes.left((scan + bytes.size()) / 2);
}

// A JPEG in inks, as print software writes them: CMYK, or YCCK, which only
// exists with the Adobe marker. With that marker every ink is stored
// inverted, as Adobe's programs write it.
QByteArray inkJpeg(J_COLOR_SPACE space, bool adobe)
{
    const QImage image = sample();
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error handler must be in place before the compressor is created, since creating it can
    // already report an error.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one itself and leaves it to the caller to free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    // The defaults depend on the input colour space, so that is set before this call.
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, space);
    // Must follow jpeg_set_colorspace, which sets this flag itself for both ink spaces and would
    // undo the choice.
    info.write_Adobe_marker = adobe;
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(std::size_t(image.width()) * 4);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            // At least 1, so that a black pixel does not divide by zero below.
            const int lightest = std::max({colour.red(), colour.green(), colour.blue(), 1});
            // Black takes what the lightest channel lacks, and the other inks are scaled to the
            // rest. The sample's red (200, 30, 40) gives inks 0, 216, 204 and 55, stored as 255,
            // 39, 51 and 200 with the Adobe marker.
            const int inks[] = {(lightest - colour.red()) * 255 / lightest,
                                (lightest - colour.green()) * 255 / lightest,
                                (lightest - colour.blue()) * 255 / lightest, 255 - lightest};
            for (int ink = 0; ink < 4; ++ink)
                row[std::size_t(x) * 4 + std::size_t(ink)] = JSAMPLE(adobe ? 255 - inks[ink] : inks[ink]);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Finishing flushes the last bytes and sets `buffer` and `size`, so neither may be read
    // earlier.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // A deep copy, which lets the buffer be freed right after; destroying the compressor does not
    // free it.
    QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

// Noise, so that the JPEG spans many of the decoder's reads.
QImage noise()
{
    QImage image(200, 150, QImage::Format_RGB32);
    // The fixed seed gives the same picture at each call, so the baseline and progressive files
    // hold the same pixels.
    std::mt19937 chance(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, chance() & 0xFFFFFF);
    return image;
}

QByteArray noiseJpeg(bool progressive)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.setQuality(90);
    EXPECT_TRUE(writer.write(noise()));
    return bytes;
}

// A file whose reads fail once `failAt` bytes have been read, as a disk or a
// network share can.
class FailingReader : public ByteReader {
public:
    // `failAt` lies between 0 and the size; at the size itself, no read fails.
    FailingReader(QByteArray bytes, qsizetype failAt)
        : m_bytes(std::move(bytes))
        , m_failAt(failAt)
    {
    }

    qint64 read(char* buffer, qint64 maxBytes) noexcept override
    {
        // What a healthy file would still give: 0 at its end, which is not a failure.
        const qint64 wanted = std::min<qint64>(maxBytes, m_bytes.size() - m_done);
        const qint64 got = std::min<qint64>(wanted, m_failAt - m_done);
        std::memcpy(buffer, m_bytes.constData() + m_done, std::size_t(got));
        m_done += got;
        // Only a read cut short by `failAt` counts, and the failure then sticks. With 1000 bytes
        // failing at 600, a request for 4096 wants 1000, gets 600 and sets the flag.
        m_failed = m_failed || got < wanted;
        return got;
    }
    bool failed() const override { return m_failed; }

private:
    QByteArray m_bytes;
    qsizetype m_failAt;
    qsizetype m_done = 0;
    bool m_failed = false;
};

class PictureFiles : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_folder.filePath(name); }

    // Opening for writing empties an existing file, so a second call replaces the content. The
    // local QFile is closed on return, before the caller loads the picture.
    QString write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }

    // Made anew for each test and deleted with its files afterwards.
    QTemporaryDir m_folder;
};

struct FailureCase {
    const char* name;
    QByteArray content;  // no file at all when null
    QString message;     // {path} stands for the name as given
};

}  // namespace

// Some rows also fix the order of the checks. A missing .png is reported for its extension, not as
// a file that cannot be opened, and a two-byte file with a wrong signature counts as too short.
// "court.bmp" has 13 bytes, one less than a bitmap's file header. "dossier.bmp" is created as a
// folder, so it exists but cannot be opened as a file.
TEST_F(PictureFiles, EachFailureThrowsTheToolkitsMessage)
{
    const QString cannotOpen = QStringLiteral("Impossible d'ouvrir le fichier {path}");
    const QString badBitmap = QStringLiteral("Image bitmap incorrecte");
    const QString shortStream = QStringLiteral("Erreur de lecture du flux");
    // clang-format off
    const FailureCase rows[] = {
        {"absent.bmp",      {},                              cannotOpen},
        {"absent.jpg",      {},                              cannotOpen},
        {".jpg",            {},                              cannotOpen},
        {"dossier.bmp",     {},                              cannotOpen},
        {"absent.png",      {},                              QStringLiteral("Extension de fichier graphique inconnue (.png)")},
        {"image.PNG",       goodBitmap(),                    QStringLiteral("Extension de fichier graphique inconnue (.PNG)")},
        {"sansextension",   goodBitmap(),                    QStringLiteral("Extension de fichier graphique inconnue (.)")},
        {"vide.bmp",        QByteArray(""),                  shortStream},
        {"court.bmp",       QByteArray("BM0123456789a"),     shortStream},
        {"courtfaux.BMP",   QByteArray("XY"),                shortStream},
        {"signature.bmp",   "XY" + goodBitmap().mid(2),      badBitmap},
        {"jpeg.bmp",        goodJpeg(),                      badBitmap},
        {"corps.bmp",       "BM" + QByteArray(60, '\x7f'),   badBitmap},
        {"geante.bmp",      bitmapOfSize(100000, 100000),    badBitmap},
        {"hautegeante.bmp", bitmapOfSize(20000, -20000),     badBitmap},
        {"vide.jpg",        QByteArray(""),                  jpegError(JERR_INPUT_EMPTY)},
        {"bitmap.jpg",      goodBitmap(),                    jpegError(JERR_NO_SOI)},
        {"entete.jpeg",     jpegCutBeforeThePixels(),        jpegError(JERR_SOF_NO_SOS)},
        {"pixels.JPG",      jpegCutInsideThePixels(),        jpegError(JWRN_HIT_MARKER)},
        {"geante.jpg",      jpegOfSize(60000, 60000),        jpegError(JERR_IMAGE_TOO_BIG)},
    };
    // clang-format on
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("dossier.bmp")));
    for (const FailureCase& row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = QString::fromUtf8(row.name);
        // QByteArray("") is empty but not null, so the "vide" rows do write a file, of zero bytes.
        if (!row.content.isNull())
            write(name, row.content);
        try {
            loadPicture(path(name));
            ADD_FAILURE() << "loaded";
        } catch (const Failure& failure) {
            // Works on a copy, because replace() changes the string in place and the row is const.
            EXPECT_EQ(failure.message(), QString(row.message).replace(QStringLiteral("{path}"), path(name)));
        }
    }
}

TEST_F(PictureFiles, DecodesBitmapsAndJpegsWhateverTheCaseOfTheExtension)
{
    // clang-format off
    const struct {
        const char* name;
        QByteArray content;
        // Largest difference allowed per colour channel: none for bitmaps, which are stored
        // without loss, a little for JPEG.
        int tolerance;
    } rows[] = {
        {"v.bmp",       goodBitmap(),            0},
        {"R.BMP",       goodBitmap(),            0},
        {"a.jpg",       goodJpeg(),              6},
        {"AC.JPG",      goodJpeg(),              6},
        {"d.Jpeg",      goodJpeg(),              6},
        {"sansfin.jpg", goodJpeg().chopped(2),   6},  // no end marker
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QImage image = loadPicture(write(QString::fromUtf8(row.name), row.content));
        EXPECT_EQ(image.size(), QSize(64, 48));
        // In the upper half, which is plain SampleRed. In a picture read upside down this point
        // would fall in the gradient.
        const QColor corner = image.pixelColor(4, 4);
        EXPECT_NEAR(corner.red(), SampleRed.red(), row.tolerance);
        EXPECT_NEAR(corner.green(), SampleRed.green(), row.tolerance);
        EXPECT_NEAR(corner.blue(), SampleRed.blue(), row.tolerance);
        // About 92% of the way from blue to yellow, so red should be near 236.
        EXPECT_GT(image.pixelColor(60, 44).red(), 200);
    }
}

TEST_F(PictureFiles, ShowsJpegsInPrintInksInTheirColours)
{
    // clang-format off
    const struct {
        const char* name;
        QByteArray content;
    } rows[] = {
        {"cmjn-adobe.jpg", inkJpeg(JCS_CMYK, true)},
        {"ycck-adobe.jpg", inkJpeg(JCS_YCCK, true)},
        {"cmjn.jpg",       inkJpeg(JCS_CMYK, false)},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QImage image = loadPicture(write(QString::fromUtf8(row.name), row.content));
        EXPECT_EQ(image.size(), QSize(64, 48));
        // Catches inks read the wrong way round: the stored 255, 39, 51 and 200 taken as amounts
        // of ink would leave no red at all.
        const QColor corner = image.pixelColor(4, 4);
        EXPECT_NEAR(corner.red(), SampleRed.red(), 8);
        EXPECT_NEAR(corner.green(), SampleRed.green(), 8);
        EXPECT_NEAR(corner.blue(), SampleRed.blue(), 8);
        const QColor yellow = image.pixelColor(60, 44);
        EXPECT_GT(yellow.red(), 200);
        EXPECT_GT(yellow.green(), 200);
        // Only about 7% of the gradient's blue remains here, near 19, so the limit leaves room for
        // the ink conversion and JPEG losses.
        EXPECT_LT(yellow.blue(), 80);
    }
}

TEST_F(PictureFiles, ReadsTheFileAnewAtEachLoad)
{
    const QString name = write(QStringLiteral("v.bmp"), goodBitmap());
    EXPECT_EQ(loadPicture(name).size(), QSize(64, 48));
    // Written under the same name, so a picture kept from the first load would still measure 64 by
    // 48. The pixels of the new image are never set; only its size matters.
    write(QStringLiteral("v.bmp"), encoded(QImage(3, 2, QImage::Format_RGB32), "BMP"));
    EXPECT_EQ(loadPicture(name).size(), QSize(3, 2));
}

// A read that fails part-way is reported as the bitmap reader reports it,
// never shown as a picture, wherever it stops a baseline or a progressive
// JPEG: at once, in the header, early or late in the pixels, at the last byte.
TEST(JpegReader, ReportsAReadThatFailsPartWay)
{
    for (const auto& [kind, bytes] :
         {std::pair("baseline", noiseJpeg(false)), std::pair("progressive", noiseJpeg(true))}) {
        // The first scan; a progressive file has several, and the later ones fall in what counts
        // here as pixel data.
        const qsizetype scan = bytes.indexOf("\xFF\xDA");
        ASSERT_GT(scan, 0) << kind;
        for (const qsizetype failAt :
             {qsizetype(0), scan / 2, scan + 20, (scan + bytes.size()) / 2, bytes.size() - 1}) {
            SCOPED_TRACE(testing::Message() << kind << " failing at " << failAt << " of " << bytes.size());
            // A new reader for each position, as the read position and the failure flag are never
            // reset.
            FailingReader input(bytes, failAt);
            try {
                readJpeg(input);
                ADD_FAILURE() << "shown as a picture";
            } catch (const Failure& failure) {
                // Expected even when only the last byte is missing. The "sansfin.jpg" row lacks
                // its whole end marker and still loads, because there the file simply ends and no
                // read fails.
                EXPECT_EQ(failure.message(), QStringLiteral("Erreur de lecture du flux"));
            }
        }
        // The same bytes without a failure must decode, which shows that the errors above come
        // from the reader and not from the JPEG.
        FailingReader whole(bytes, bytes.size());
        EXPECT_EQ(readJpeg(whole).size(), noise().size()) << kind;
    }
}
