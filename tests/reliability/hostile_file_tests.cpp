// Data files that anyone can replace: huge, cut short, lying about their
// size, unreadable, folders, pipes, devices and sockets in their place,
// texts that try to reach further.
// Each loader gives its message and bounded memory; each screen keeps the
// state it promises.
#include "U_jouer1.h"
#include "U_une.h"
#include "error_report.h"
#include "picture.h"
#include "picture_bytes.h"
#include "report_box.h"
#include "rich_text.h"
#include "silent_audio.h"
#include "sound_file.h"
#include "test_data.h"
#include "window_test_case.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QtEndian>
#include <QtTest>

#include <sys/fsuid.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <jerror.h>
#include <jpeglib.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace {

constexpr qint64 Huge = 300LL * 1024 * 1024;

// What a loader may take beyond what the process held before it: a picture
// within the decoders' cap (256 MB of pixels) and the reader's own copy of a
// file, never gigabytes on the word of a header.
constexpr rlim_t LoaderAllowance = 640ULL * 1024 * 1024;

constexpr uid_t Nobody = 65534;

// What was read is the whole sound's beginning.
bool beginsSound(const Sound& part, const Sound& whole)
{
    return part.sampleRate == whole.sampleRate && part.channels == whole.channels && !part.samples.empty()
        && part.samples.size() <= whole.samples.size()
        && std::equal(part.samples.begin(), part.samples.end(), whole.samples.begin());
}

// A short WAV whose every sample differs from the one before.
QByteArray rampWav(quint32 samples)
{
    QByteArray wav = shortWav(samples);
    for (quint32 sample = 0; sample < samples; ++sample)
        qToLittleEndian(qint16(sample * 7), wav.data() + 44 + 2 * sample);
    return wav;
}

// The offsets where each marker segment of a JPEG begins, its end included.
QList<qsizetype> jpegSegmentStarts(const QByteArray& jpeg)
{
    QList<qsizetype> starts{2};
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF && uchar(jpeg[at + 1]) != 0xDA) {
        at += 2 + qFromBigEndian<quint16>(jpeg.constData() + at + 2);
        starts << at;
    }
    return starts;
}

QByteArray withBigEndian16(QByteArray bytes, qsizetype at, quint16 value)
{
    qToBigEndian(value, bytes.data() + at);
    return bytes;
}

QByteArray withLittleEndian16(QByteArray bytes, qsizetype at, quint16 value)
{
    qToLittleEndian(value, bytes.data() + at);
    return bytes;
}

// A JPEG that declares width x height and holds the pixels of a 64 x 48 one.
QByteArray jpegDeclaring(quint16 width, quint16 height, bool progressive = false)
{
    QByteArray bytes = goodJpeg();
    if (progressive) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "JPG");
        writer.setProgressiveScanWrite(true);
        writer.write(sample());
    }
    const qsizetype frame = std::max(bytes.indexOf("\xFF\xC0"), bytes.indexOf("\xFF\xC2"));
    return withBigEndian16(withBigEndian16(bytes, frame + 5, height), frame + 7, width);
}

// An OS/2 bitmap: the 12-byte core header holds 16-bit dimensions.
QByteArray coreBitmapDeclaring(quint16 width, quint16 height)
{
    QByteArray bytes = "BM" + QByteArray(12, '\0') + QByteArray(12, '\0');
    bytes = withLittleEndian32(bytes, 10, 26);
    bytes = withLittleEndian32(bytes, 14, 12);
    bytes = withLittleEndian16(bytes, 18, width);
    bytes = withLittleEndian16(bytes, 20, height);
    bytes = withLittleEndian16(bytes, 22, 1);
    return withLittleEndian16(bytes, 24, 24) + QByteArray(64, '\x55');
}

// Bytes that look like nothing at all, the same at every run.
QByteArray garbage(qsizetype size, char first)
{
    QByteArray bytes(size, '\0');
    quint32 state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245 + 12345;
        byte = char(state >> 24);
    }
    bytes[0] = first;
    return bytes;
}

// A file of `size` bytes that starts with `head` and costs no disk: the rest
// is a hole, read back as zeros.
bool writeSparse(const QString& fileName, const QByteArray& head, qint64 size)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(head) == head.size() && file.resize(size);
}

// AddressSanitizer's shadow memory takes terabytes of address space, so
// under it the loaders run uncapped and only their messages are checked.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSpaceCanBeCapped = false;
#else
constexpr bool AddressSpaceCanBeCapped = true;
#endif

rlim_t mappedBytes()
{
    QFile status("/proc/self/statm");
    status.open(QIODevice::ReadOnly);
    return rlim_t(status.readAll().split(' ').value(0).toULongLong()) * rlim_t(sysconf(_SC_PAGESIZE));
}

// Runs `load` with the address space capped at what the process holds plus
// LoaderAllowance: a loader that believed a header and asked for gigabytes
// would fail to get them and throw something else than its Failure.
QString failureOf(const std::function<void()>& load)
{
    rlimit saved{};
    getrlimit(RLIMIT_AS, &saved);
    if (AddressSpaceCanBeCapped) {
        const rlimit capped{mappedBytes() + LoaderAllowance, saved.rlim_max};
        setrlimit(RLIMIT_AS, &capped);
    }
    QString outcome = QStringLiteral("loaded");
    try {
        load();
    } catch (const Failure& failure) {
        outcome = failure.message();
    } catch (const std::exception& error) {
        outcome = QStringLiteral("unexpected exception: ") + error.what();
    }
    setrlimit(RLIMIT_AS, &saved);
    return outcome;
}

qint64 statusField(const QByteArray& name)
{
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// The most resident memory that `load` added at any moment: the kernel's
// peak is set back to the present first.
// Loads `path` with the reader its extension calls for, as the program does:
// a sound into the player, a text into the document, else a picture, which
// it returns.
QImage loadWithItsReader(const QString& path, Sound& sound, QTextDocument& document)
{
    if (path.endsWith(".wav")) {
        sound = loadSound(path);
        return {};
    }
    if (path.endsWith(".rtf")) {
        loadRichText(path, document);
        return {};
    }
    return loadPicture(path);
}

qint64 peakGrowthOf(const std::function<void()>& load)
{
    QFile reset("/proc/self/clear_refs");
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
        return -1;
    reset.close();
    const qint64 before = statusField("VmRSS");
    load();
    return statusField("VmHWM") - before;
}

// A socket file stays after its socket is closed; opening it fails.
bool makeSocketFile(const QString& fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = socket >= 0 && ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return bound;
}

// Reads and writes of this thread's files as the user "nobody", for whom
// a file without read permission is unreadable even when the test runs as
// root (the filesystem user drops root's capabilities on files).
class AsNobody {
public:
    AsNobody()
        : m_previous(setfsuid(Nobody))
    {
    }
    ~AsNobody() { setfsuid(m_previous); }
    AsNobody(const AsNobody&) = delete;
    AsNobody& operator=(const AsNobody&) = delete;

private:
    int m_previous;
};

}  // namespace

class HostileFileTests : public WindowTestCase {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loaderRefusesAHostileFileWithItsMessage_data();
    void loaderRefusesAHostileFileWithItsMessage();
    void loaderRefusesWhatIsNoPlainFileAtOnce_data();
    void loaderRefusesWhatIsNoPlainFileAtOnce();
    void loaderTakesAFileChangingWhileItReads_data();
    void loaderTakesAFileChangingWhileItReads();
    void fileCutAtAHeaderBoundaryIsRefusedOrReadWhole_data();
    void fileCutAtAHeaderBoundaryIsRefusedOrReadWhole();
    void screenKeepsThePromisedStateAfterAHostileFile_data();
    void screenKeepsThePromisedStateAfterAHostileFile();
    void exerciseTextReachesNoLinkPictureObjectOrFile();

private:
    QString folder() const { return m_data->path() + '/'; }

    void makeHostile(const QString& name, const QString& kind);
    void run(const QString& script);
    QString snapshot();

    std::optional<QTemporaryDir> m_data;
    SilentAudio m_audio;
};

void HostileFileTests::initTestCase()
{
    catchReportsAndLinks();
}

void HostileFileTests::init()
{
    clearCaught();
    m_data.emplace();
    QVERIFY(m_data->isValid());
    // Others may pass through the folder, as "nobody" must to meet its files.
    QVERIFY(QFile::setPermissions(m_data->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                      | QFile::ExeGroup | QFile::ExeOther));
}

void HostileFileTests::cleanup()
{
    m_windows.reset();
    m_data.reset();
    // No text reaches the web, whatever link it holds.
    QCOMPARE(m_openedSites, QList<QUrl>());
}

// ---- The loaders, one file at a time ----

void HostileFileTests::makeHostile(const QString& name, const QString& kind)
{
    const QString path = folder() + name;
    if (kind == "folder") {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == "named pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "socket") {
        QVERIFY(makeSocketFile(path));
    } else if (kind.startsWith("/dev/")) {
        QVERIFY(QFile::link(kind, path));
    } else if (kind == "unreadable") {
        QVERIFY(writeFile(path, "x"));
        QVERIFY(QFile::setPermissions(path, {}));
    } else if (kind == "huge garbage") {
        QVERIFY(writeSparse(path, garbage(4096, 'G'), Huge));
    } else if (kind == "hour of silence") {
        // The header tells the truth; the samples are a hole in the file.
        constexpr quint32 Bytes = 3600 * 8000 * 2;
        QVERIFY(writeSparse(path, withLittleEndian32(withLittleEndian32(shortWav(0), 4, 36 + Bytes), 40, Bytes),
                            44 + Bytes));
    } else if (kind == "million groups") {
        QVERIFY(writeFile(path, "{\\rtf1" + QByteArray(1'000'000, '{') + "x" + QByteArray(1'000'000, '}')));
    } else if (kind == "enormous JPEG") {
        QVERIFY(writeFile(path, jpegDeclaring(65535, 65535)));
    } else {
        QFAIL(qPrintable("unknown kind " + kind));
    }
}

void HostileFileTests::loaderRefusesAHostileFileWithItsMessage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");  // "bytes", or a kind of makeHostile
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");  // {path} stands for the file's full name

    const QString cannotOpen = QStringLiteral("Impossible d'ouvrir le fichier {path}");
    const QString notASound = QStringLiteral("Le fichier son {path} est illisible");
    const QString cannotOpenSound = QStringLiteral("Impossible d’ouvrir le fichier son {path}");
    const QString badBitmap = QStringLiteral("Image bitmap incorrecte");
    const QString badText = QStringLiteral("Erreur au chargement de flux");
    const auto row = [](const char* name, const char* file, const char* kind, const QByteArray& content,
                        const QString& message) {
        QTest::newRow(name) << QString(file) << QString(kind) << content << message;
    };

    // clang-format off
    row("bitmap, 300 MB of garbage",            "v.bmp",   "huge garbage", {}, badBitmap);
    row("JPEG, 300 MB of garbage",              "ac.jpg",  "huge garbage", {}, jpegError(JERR_NO_SOI));
    row("text, 300 MB of garbage",              "lare.rtf", "huge garbage", {}, badText);
    row("sound, 300 MB of garbage",             "a1.wav",  "huge garbage", {}, notASound);
    row("bitmap, a folder",                     "v.bmp",   "folder", {}, cannotOpen);
    row("JPEG, a folder",                       "ac.jpg",  "folder", {}, cannotOpen);
    row("text, a folder",                       "lare.rtf", "folder", {}, cannotOpen);
    row("sound, a folder",                      "a1.wav",  "folder", {}, cannotOpenSound);
    row("bitmap, unreadable",                   "v.bmp",   "unreadable", {}, cannotOpen);
    row("JPEG, unreadable",                     "ac.jpg",  "unreadable", {}, cannotOpen);
    row("text, unreadable",                     "lare.rtf", "unreadable", {}, cannotOpen);
    row("sound, unreadable",                    "a1.wav",  "unreadable", {}, cannotOpenSound);
    // Deeper than the reader's cap, so not RTF; and far too long to show as
    // plain text without freezing the window.
    row("text of a million nested groups",      "lare.rtf", "million groups", {}, badText);

    // Dimensions that would take gigabytes, refused before anything is allocated.
    row("bitmap declaring 2^31 x 2^31",         "v.bmp", "bytes",
        withLittleEndian32(withLittleEndian32(goodBitmap(), 18, 0x7FFFFFFF), 22, 0x7FFFFFFF), badBitmap);
    row("bitmap declaring -2^31 rows",          "v.bmp", "bytes", withLittleEndian32(goodBitmap(), 22, 0x80000000),
        badBitmap);
    row("bitmap declaring 16385 x 1",           "v.bmp", "bytes",
        withLittleEndian32(withLittleEndian32(goodBitmap(), 18, 16385), 22, 1), badBitmap);
    row("bitmap declaring 16384 x 16384",       "v.bmp", "bytes",
        withLittleEndian32(withLittleEndian32(goodBitmap(), 18, 16384), 22, 16384), badBitmap);
    row("core bitmap declaring 65535 x 65535",  "v.bmp", "bytes", coreBitmapDeclaring(65535, 65535), badBitmap);
    row("JPEG declaring 65535 x 65535",         "ac.jpg", "bytes", jpegDeclaring(65535, 65535),
        jpegError(JERR_IMAGE_TOO_BIG));
    row("progressive JPEG declaring 65535 x 65535", "ac.jpg", "bytes", jpegDeclaring(65535, 65535, true),
        jpegError(JERR_IMAGE_TOO_BIG));
    row("JPEG declaring 8192 x 4096, pixels missing", "ac.jpg", "bytes", jpegDeclaring(8192, 4096),
        jpegError(JWRN_HIT_MARKER));
    row("progressive JPEG declaring 8192 x 4096, pixels missing", "ac.jpg", "bytes",
        jpegDeclaring(8192, 4096, true), jpegError(JWRN_HIT_MARKER));

    // Sounds whose header lies.
    const QByteArray wav = shortWav(8000);
    row("sound with 0 channels",                "a1.wav", "bytes", withLittleEndian16(wav, 22, 0), notASound);
    row("sound with 300 channels",              "a1.wav", "bytes", withLittleEndian16(wav, 22, 300), notASound);
    row("sound at 0 Hz",                        "a1.wav", "bytes", withLittleEndian32(wav, 24, 0), notASound);
    row("sound at 4 GHz",                       "a1.wav", "bytes", withLittleEndian32(wav, 24, 4000000000u), notASound);
    row("sound of 0-bit samples",               "a1.wav", "bytes", withLittleEndian16(wav, 34, 0), notASound);
    row("sound whose format chunk claims 4 GB", "a1.wav", "bytes", withLittleEndian32(wav, 16, 0xFFFFFFF0u),
        notASound);
    row("sound of an hour",                     "a1.wav", "hour of silence", {}, notASound);
    // clang-format on
}

void HostileFileTests::loaderRefusesAHostileFileWithItsMessage()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);

    const QString path = folder() + name;
    if (kind == "bytes")
        QVERIFY(writeFile(path, content));
    else
        makeHostile(name, kind);

    Sound sound;
    QTextDocument document;
    document.setPlainText("avant");
    const auto load = [&] { loadWithItsReader(path, sound, document); };
    const QString outcome = kind == "unreadable" ? [&] { AsNobody nobody; return failureOf(load); }()
                                                 : failureOf(load);
    QCOMPARE(outcome, QString(message).replace("{path}", path));
    QCOMPARE(document.toPlainText(), "avant");
    QVERIFY(sound.samples.empty());
}

// Opening a named pipe would wait for a writer for ever; a device never ends.
// Each is refused as a file that cannot be opened, before a byte is read.
void HostileFileTests::loaderRefusesWhatIsNoPlainFileAtOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    // clang-format off
    constexpr std::array<std::pair<const char*, const char*>, 4> readers{{
        {"v.bmp",    "Impossible d'ouvrir le fichier {path}"},
        {"ac.jpg",   "Impossible d'ouvrir le fichier {path}"},
        {"lare.rtf", "Impossible d'ouvrir le fichier {path}"},
        {"a1.wav",   "Impossible d’ouvrir le fichier son {path}"},
    }};
    // clang-format on
    for (const char* kind : {"named pipe", "/dev/zero", "/dev/urandom", "socket", "folder"})
        for (const auto& [name, message] : readers)
            QTest::newRow(qPrintable(QString("%1 as %2").arg(name, kind)))
                << QString(name) << QString(kind) << QString(message);
}

void HostileFileTests::loaderRefusesWhatIsNoPlainFileAtOnce()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, message);

    makeHostile(name, kind);
    const QString path = folder() + name;
    Sound sound;
    QTextDocument document;
    document.setPlainText("avant");
    QString outcome;
    const qint64 growth = peakGrowthOf([&] { outcome = failureOf([&] { loadWithItsReader(path, sound, document); }); });
    QCOMPARE(outcome, QString(message).replace("{path}", path));
    QCOMPARE(document.toPlainText(), "avant");
    QVERIFY(sound.samples.empty());
    QVERIFY2(growth >= 0 && growth < 50 * 1024 * 1024, qPrintable(QString::number(growth)));
}

// Another program changes the file while the loader reads it, again and
// again: it grows (by gigabytes, at no cost in disk), is cut short, vanishes,
// or is swapped for a named pipe. Whatever moment each load meets, it gives
// one of its own messages or what the file held at one moment: the whole
// picture (never a picture in part), the whole text or sound, or, met cut
// short, its beginning (a text that is not RTF shows as plain text, a sound
// plays what it holds); never bytes from elsewhere.
void HostileFileTests::loaderTakesAFileChangingWhileItReads_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("fate");
    QTest::addColumn<QStringList>("messages");  // {path} stands for the file's full name

    const QString cannotOpen = QStringLiteral("Impossible d'ouvrir le fichier {path}");
    // clang-format off
    const std::array<std::tuple<const char*, QByteArray, QStringList>, 4> readers{{
        {"v.bmp", goodBitmap(), {cannotOpen, "Image bitmap incorrecte", "Erreur de lecture du flux"}},
        {"ac.jpg", goodJpeg(), {cannotOpen, "Erreur de lecture du flux", "Erreur JPEG #*"}},
        {"lare.rtf", "{\\rtf1\\ansi La et r\\'e9\\par}", {cannotOpen, "Erreur au chargement de flux"}},
        {"a1.wav", rampWav(8000), {"Impossible d’ouvrir le fichier son {path}", "Le fichier son {path} est introuvable",
                                    "Le fichier son {path} est illisible"}},
    }};
    // clang-format on
    for (const char* fate : {"growing", "cut short", "vanishing", "swapped for a pipe"})
        for (const auto& [name, content, messages] : readers)
            QTest::newRow(qPrintable(QString("%1 %2").arg(name, fate)))
                << QString(name) << content << QString(fate) << messages;
}

void HostileFileTests::loaderTakesAFileChangingWhileItReads()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, fate);
    QFETCH(QStringList, messages);

    const QString path = folder() + name;
    const QString spare = folder() + "spare";
    const QByteArray pathName = QFile::encodeName(path);
    QVERIFY(writeFile(path, content));
    Sound sound;
    QTextDocument document;
    const QImage wholePicture = loadWithItsReader(path, sound, document);
    const QString wholeText = document.toPlainText();
    const Sound wholeSound = sound;
    QVERIFY(name.endsWith(".wav")   ? !wholeSound.samples.empty()
            : name.endsWith(".rtf") ? !wholeText.isEmpty()
                                    : !wholePicture.isNull());
    std::atomic<bool> done = false;
    std::thread changer([&] {
        for (qint64 round = 1; !done; ++round) {
            if (fate == "growing") {
                QFile file(path);
                if (file.open(QIODevice::ReadWrite))
                    file.resize(round % 8 == 0 ? content.size() : content.size() + (round % 8) * 256LL * 1024 * 1024);
            } else if (fate == "cut short") {
                QFile file(path);
                if (file.open(QIODevice::ReadWrite) && file.resize((round * 7919) % content.size()))
                    file.write(content);
            } else if (fate == "vanishing") {
                if (round % 2)
                    QFile::remove(path);
                else
                    writeFile(path, content);
            } else if (round % 2) {
                ::mkfifo(QFile::encodeName(spare).constData(), 0600);
                ::rename(QFile::encodeName(spare).constData(), pathName.constData());
            } else {
                writeFile(spare, content);
                ::rename(QFile::encodeName(spare).constData(), pathName.constData());
            }
        }
    });

    QStringList unexpected;
    for (int load = 0; load < 60; ++load) {
        const QString outcome = failureOf([&] {
            const QImage image = loadWithItsReader(path, sound, document);
            if (image.size() != wholePicture.size())
                throw Failure(QString("a picture of %1 x %2").arg(image.width()).arg(image.height()));
            if (image != wholePicture)
                throw Failure("a picture in part");
            const QString text = document.toPlainText();
            if (text != wholeText && !content.startsWith(text.toLatin1()))
                throw Failure("a text from elsewhere than the file's beginning: " + text);
            if (!wholeSound.samples.empty() && !beginsSound(sound, wholeSound))
                throw Failure("a sound from elsewhere than the file's beginning");
        });
        const bool known =
            outcome == "loaded" || std::ranges::any_of(messages, [&](QString message) {
                message.replace("{path}", path);
                return message.endsWith('*') ? outcome.startsWith(message.chopped(1)) : outcome == message;
            });
        if (!known)
            unexpected << outcome;
    }
    done = true;
    changer.join();
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(" | ")));
}

void HostileFileTests::fileCutAtAHeaderBoundaryIsRefusedOrReadWhole_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");  // "loaded" when the file still reads

    const auto row = [](const QString& rowName, const char* file, const QByteArray& content, const QString& message) {
        QTest::newRow(qPrintable(rowName)) << QString(file) << content << message;
    };
    // RIFF header, format chunk header, format, data chunk header, samples.
    const QByteArray wav = shortWav(80);
    for (int cut : {0, 4, 8, 12, 16, 20, 22, 24, 28, 32, 34, 36, 40, 44})
        row(QString("sound cut at %1").arg(cut), "a1.wav", wav.left(cut),
            QStringLiteral("Le fichier son {path} est illisible"));
    row("sound cut after its first sample", "a1.wav", wav.left(46), "loaded");

    // File header, info header, pixels.
    const QByteArray bitmap = goodBitmap();
    for (int cut : {0, 2, 6, 10})
        row(QString("bitmap cut at %1").arg(cut), "v.bmp", bitmap.left(cut), "Erreur de lecture du flux");
    for (int cut : {14, 18, 22, 26, 30, 34, 38, 42, 46, 50, 54})
        row(QString("bitmap cut at %1").arg(cut), "v.bmp", bitmap.left(cut), "Image bitmap incorrecte");
    row("bitmap cut inside its pixels", "v.bmp", bitmap.left(54 + 64 * 3 * 24), "Image bitmap incorrecte");

    // Every marker segment of the header, then the pixels, then the end marker.
    const QByteArray jpeg = goodJpeg();
    for (qsizetype cut : jpegSegmentStarts(jpeg))
        row(QString("JPEG cut at %1").arg(cut), "ac.jpg", jpeg.left(cut), "cut");
    row("JPEG cut before its end marker", "ac.jpg", jpeg.chopped(2), "loaded");
}

void HostileFileTests::fileCutAtAHeaderBoundaryIsRefusedOrReadWhole()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);

    const QString path = folder() + name;
    QVERIFY(writeFile(path, content));
    Sound sound;
    QTextDocument document;
    const QString outcome = failureOf([&] { loadWithItsReader(path, sound, document); });
    if (message == "cut")
        QVERIFY2(outcome.startsWith("Erreur JPEG #"), qPrintable(outcome));
    else
        QCOMPARE(outcome, QString(message).replace("{path}", path));
}

// ---- The screens ----

QString HostileFileTests::snapshot()
{
    TF_jouer1& s = screen();
    QString answers;
    for (const QPushButton* button : {s.D, s.A, s.G, s.E})
        if (button->isEnabled())
            answers += button->objectName();
    QString text = s.RichEdit1->toPlainText().trimmed();
    if (text.size() > 12)
        text = text.left(12) + "...";
    const QWidget* focused = s.focusWidget();
    const QString focus = focused == &s ? "screen" : focused ? focused->objectName() : "-";
    const QStringList parts{
        "labels " + s.Label1->text() + '/' + s.Label2->text(),
        "tries " + QString::number(m_windows->program.session.TryCount),
        "play " + QString(s.Button1->isEnabled() ? "on" : "off"),
        "answers " + (answers.isEmpty() ? "-" : answers),
        "focus " + focus,
        "picture " + pictureIn(*s.Image1),
        "verdict " + pictureIn(*s.Image2),
        "colour " + pictureIn(*s.Image3),
        "staff " + pictureIn(*s.Image4),
        "text " + (text.isEmpty() ? "-" : text),
        "sound " + QString(s.MediaPlayer2.isOpen() ? s.MediaPlayer2.FileName.mid(folder().size()) : "-"),
    };
    return parts.join(", ");
}

// "open 2; play; answer a; ref c4; tick colour; as nobody: answer d"
void HostileFileTests::run(const QString& script)
{
    // clang-format off
    const std::array<std::pair<const char*, QCheckBox* Ui_TF_une::*>, 4> aids{{
        {"note", &Ui_TF_une::CheckBox1}, {"instrument", &Ui_TF_une::CheckBox2},
        {"colour", &Ui_TF_une::CheckBox3}, {"staff", &Ui_TF_une::CheckBox4},
    }};
    // clang-format on
    for (QString step : script.split(';', Qt::SkipEmptyParts)) {
        step = step.trimmed();
        std::optional<AsNobody> nobody;
        if (step.startsWith("as nobody: ")) {
            nobody.emplace();
            step = step.mid(11);
        }
        const QStringList words = step.split(' ');
        const QString argument = words.value(1);
        if (words[0] == "open") {
            const int type = argument.toInt();
            QToolButton* button = type == 2 ? menu().SpeedButton2 : type == 6 ? menu().SB_jouer1 : menu().SpeedButton1;
            click(*button);
        } else if (words[0] == "menu") {
            click(*screen().BitBtn1);
        } else if (words[0] == "play") {
            click(*screen().Button1);
        } else if (words[0] == "answer") {
            click(*screen().findChild<QPushButton*>(argument.toUpper()));
        } else if (words[0] == "ref") {
            click(*screen().Button2);
        } else if (words[0] == "tick") {
            for (const auto& [aid, box] : aids)
                if (argument == aid)
                    (menu().*box)->setChecked(true);
        } else {
            QFAIL(qPrintable("unknown step " + step));
        }
    }
}

// The clock stays at 12:00:00: type 2 opens on d1, type 6 on a1, and the
// note after an answer "a" in type 2 is a1. Every row begins after a visit
// to type 6 that left its picture, text, colour and staff pictures on the
// screen, as the colour and staff aids stay ticked; a verdict shows only
// within a visit, after a first answer.
constexpr const char* ShowOtherPictures = "tick colour; tick staff; open 6; play; menu";

void HostileFileTests::screenKeepsThePromisedStateAfterAHostileFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("message");  // {folder} stands for the data folder
    QTest::addColumn<QString>("state");

    const auto row = [](const char* name, const char* file, const char* kind, const char* script,
                        const QString& message, const char* state) {
        QTest::newRow(name) << QString(file) << QString(kind) << QString(script) << message << QString(state);
    };
    row("note sound of 300 MB at the opening: the last picture and text stay", "d1.wav", "huge garbage", "open 2",
        "Le fichier son {folder}d1.wav est illisible.",
        "labels 0/0, tries 0, play on, answers -, focus Button1, picture laresol.bmp, verdict -, colour ac.jpg, staff a.jpg, text laresol, sound -");
    row("exercise picture a folder: the last picture stays, the text is not loaded", "lare.bmp", "folder", "open 2",
        "Impossible d'ouvrir le fichier {folder}lare.bmp.",
        "labels 0/0, tries 0, play on, answers -, focus Button1, picture laresol.bmp, verdict -, colour ac.jpg, staff a.jpg, text laresol, sound d1.wav");
    row("note sound a named pipe at the opening", "d1.wav", "named pipe", "open 2",
        "Impossible d’ouvrir le fichier son {folder}d1.wav.",
        "labels 0/0, tries 0, play on, answers -, focus Button1, picture laresol.bmp, verdict -, colour ac.jpg, staff a.jpg, text laresol, sound -");
    row("exercise picture a named pipe: the last picture stays, the text is not loaded", "lare.bmp", "named pipe",
        "open 2", "Impossible d'ouvrir le fichier {folder}lare.bmp.",
        "labels 0/0, tries 0, play on, answers -, focus Button1, picture laresol.bmp, verdict -, colour ac.jpg, staff a.jpg, text laresol, sound d1.wav");
    row("exercise text endless zeros: the picture stays, and the last text", "lare.rtf", "/dev/zero", "open 2",
        "Impossible d'ouvrir le fichier {folder}lare.rtf.",
        "labels 0/0, tries 0, play on, answers -, focus Button1, picture lare.bmp, verdict -, colour ac.jpg, staff a.jpg, text laresol, sound d1.wav");
    row("staff picture endless noise: the last one stays, the note can be answered", "d.jpg", "/dev/urandom",
        "tick staff; open 2; play", "Impossible d'ouvrir le fichier {folder}d.jpg.",
        "labels 0/0, tries 0, play on, answers DA, focus Button1, picture lare.bmp, verdict -, colour dc.jpg, staff a.jpg, text lare, sound d1.wav");
    row("exercise text of 300 MB: the picture stays, and the last text", "lare.rtf", "huge garbage", "open 2",
        "Erreur au chargement de flux.",
        "labels 0/0, tries 0, play on, answers -, focus Button1, picture lare.bmp, verdict -, colour ac.jpg, staff a.jpg, text laresol, sound d1.wav");
    row("note sound unreadable at the opening", "d1.wav", "unreadable", "as nobody: open 2",
        "Impossible d’ouvrir le fichier son {folder}d1.wav.",
        "labels 0/0, tries 0, play on, answers -, focus Button1, picture laresol.bmp, verdict -, colour ac.jpg, staff a.jpg, text laresol, sound -");
    row("colour picture of enormous size: the last one stays, the staff follows, the note can be answered", "dc.jpg",
        "enormous JPEG", "tick colour; open 2; play", jpegError(JERR_IMAGE_TOO_BIG) + '.',
        "labels 0/0, tries 0, play on, answers DA, focus Button1, picture lare.bmp, verdict -, colour ac.jpg, staff d.jpg, text lare, sound d1.wav");
    row("staff picture a folder: the last one stays, the note can be answered", "d.jpg", "folder",
        "tick staff; open 2; play", "Impossible d'ouvrir le fichier {folder}d.jpg.",
        "labels 0/0, tries 0, play on, answers DA, focus Button1, picture lare.bmp, verdict -, colour dc.jpg, staff a.jpg, text lare, sound d1.wav");
    row("verdict picture unreadable: the last verdict stays, no next note, counters stale", "v.bmp", "unreadable",
        "open 2; play; answer a; play; as nobody: answer a", "Impossible d'ouvrir le fichier {folder}v.bmp.",
        "labels 1/0, tries 2, play off, answers -, focus screen, picture lare.bmp, verdict r.bmp, colour ac.jpg, staff a.jpg, text lare, sound a1.wav");
    row("reference sound a folder: the play button keeps no focus", "c4.wav", "folder",
        "tick instrument; open 2; play; ref c4", "Impossible d’ouvrir le fichier son {folder}c4.wav.",
        "labels 0/0, tries 0, play on, answers DA, focus Button2, picture lare.bmp, verdict -, colour dc.jpg, staff d.jpg, text lare, sound -");
}

void HostileFileTests::screenKeepsThePromisedStateAfterAHostileFile()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(QString, script);
    QFETCH(QString, message);
    QFETCH(QString, state);

    QVERIFY(fillDataFolder(folder()));
    m_windows.emplace(fixedClock("12:00:00"), m_audio, folder());
    QVERIFY(m_windows->showMenu());
    // The picture controls show other pictures first: a failure keeps them.
    run(ShowOtherPictures);
    QCOMPARE(m_reports, QStringList());
    QVERIFY(QFile::remove(folder() + file));
    makeHostile(file, kind);

    run(script);
    QCOMPARE(m_reports,
             message.isEmpty() ? QStringList() : QStringList{QString(message).replace("{folder}", folder())});
    QCOMPARE(snapshot(), state);
    // The program goes on: the menu takes the next exercise.
    click(*screen().BitBtn1);
    m_reports.clear();
    click(*menu().SpeedButton1);
    QCOMPARE(pictureIn(*screen().Image1), "intro.bmp");
    QCOMPARE(m_reports, QStringList());
}

// Fields, objects and templates that point at files: the text box shows the
// fields' results, skips the object whole, and nothing reaches for the files.
void HostileFileTests::exerciseTextReachesNoLinkPictureObjectOrFile()
{
    const QString bait = folder() + "appat";
    QVERIFY(QDir().mkdir(bait));
    for (const char* name : {"page.html", "image.png", "texte.txt", "modele.dot", "objet.bin"})
        QVERIFY(writeFile(bait + '/' + name, "x"));
    const QByteArray b = QFile::encodeName(bait);
    const QByteArray rtf = "{\\rtf1\\ansi{\\*\\template " + b
                         + "/modele.dot}"
                           "{\\field{\\*\\fldinst HYPERLINK \"file://"
                         + b
                         + "/page.html\"}{\\fldrslt lien}} "
                           "{\\field{\\*\\fldinst INCLUDEPICTURE \""
                         + b
                         + "/image.png\" \\\\d}{\\fldrslt image}} "
                           "{\\field{\\*\\fldinst INCLUDETEXT \""
                         + b
                         + "/texte.txt\"}{\\fldrslt inclus}} "
                           "{\\object\\objautlink\\rsltpict{\\*\\objclass Package}{\\*\\objdata 0102}"
                           "{\\*\\linkself "
                         + b
                         + "/objet.bin}{\\result objet}}"
                           "{\\*\\shppict{\\pict\\pngblip 89504e47}}\\par}";
    QVERIFY(writeFile(folder() + "lare.rtf", rtf));
    QVERIFY(sample(22, 10).save(folder() + "lare.bmp"));
    QVERIFY(writeFile(folder() + "d1.wav", shortWav()));

    const int watcher = inotify_init1(IN_NONBLOCK);
    QVERIFY(watcher >= 0);
    QVERIFY(inotify_add_watch(watcher, b.constData(), IN_ALL_EVENTS) >= 0);

    m_windows.emplace(fixedClock("12:00:00"), m_audio, folder());
    QVERIFY(m_windows->showMenu());
    run("open 2");
    // Painting lays the text out, which is when a document fetches its resources.
    screen().grab();
    QTest::mouseClick(screen().RichEdit1->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseDClick(screen().RichEdit1->viewport(), Qt::LeftButton, {}, QPoint(10, 10));

    QCOMPARE(m_reports, QStringList());
    QCOMPARE(screen().RichEdit1->toPlainText().trimmed(), "lien image inclus");
    for (QTextBlock block = screen().RichEdit1->document()->begin(); block.isValid(); block = block.next())
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            QVERIFY(!fragment.fragment().charFormat().isAnchor());
            QVERIFY(!fragment.fragment().charFormat().isImageFormat());
        }
    char events[4096];
    const ssize_t read = ::read(watcher, events, sizeof events);
    ::close(watcher);
    QCOMPARE(read, ssize_t(-1));
}

QTEST_MAIN(HostileFileTests)
#include "hostile_file_tests.moc"
