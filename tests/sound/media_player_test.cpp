/*
 * Runs MediaPlayer against a fake AudioOutput and real sound files that libsndfile writes into a
 * temporary folder. Opening a file hands a decoded Sound to the fake, which logs the calls it gets
 * and keeps the finish callback, so a test can end a sound at a moment it picks. Notices come
 * through the Qt event loop, so tests process events before counting them. A second fixture also
 * gives the player a scripted clock, to show when an already decoded file is used again and when
 * it is decoded anew.
 */
#include "error_report.h"
#include "media_player.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// Keeps what the player asks of the sound device; the test decides when a
// sound has played to its end.
class FakeOutput : public AudioOutput {
public:
    // The call is logged and the pending callback dropped before the refusal is looked at. A
    // refused load therefore still shows in `calls`, while `loaded` keeps the sound from before.
    void load(std::shared_ptr<const Sound> sound) override
    {
        calls += "load ";
        finished = {};
        if (!refusal.isEmpty())
            throw Failure(refusal);
        loaded = std::move(sound);
    }
    void start(std::function<void()> whenFinished) override
    {
        calls += "start ";
        finished = std::move(whenFinished);
    }
    void stop() override
    {
        calls += "stop ";
        finished = {};
    }
    // Empties `finished` before calling it, so a callback that starts another sound can store its
    // own without losing it. A sound must be playing: after a stop, a load or an earlier end the
    // function is empty, and calling it throws std::bad_function_call.
    void playToTheEnd() { std::exchange(finished, {})(); }

    std::string calls;
    QString refusal;
    std::shared_ptr<const Sound> loaded;
    std::function<void()> finished;
};

// The index runs over interleaved samples, not frames, so the two channels of a stereo frame
// differ: frame 0 holds 0 and 0.5 * sin(0.05), about 819 in 16-bit steps. Swapped or merged
// channels would show. The peak of 0.5 leaves room for the tests that make it 1.5 times louder.
std::vector<double> tone(int frames, int channels)
{
    std::vector<double> values(static_cast<std::size_t>(frames * channels));
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = 0.5 * std::sin(0.05 * static_cast<double>(i));
    return values;
}

// `values` is interleaved and libsndfile counts frames, hence the division: 6000 values in stereo
// are 3000 frames. A failed assertion leaves only this helper, and the calling test goes on.
void writeSound(const QString& path, int format, int rate, const std::vector<double>& values, int channels)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_writef_double(file, values.data(), static_cast<sf_count_t>(values.size()) / channels);
    sf_close(file);
}

// The bytes are sure to reach the file only when `file` is destroyed on return, so callers can
// open the path right afterwards.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Catches Failure alone; an exception of another type goes on to the test. The text for no failure
// differs from the messages the tests expect, so a call that wrongly succeeds shows up as a
// mismatch.
QString failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Failure& failure) {
        return failure.message();
    }
    return QStringLiteral("(no failure)");
}

class MediaPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        good = folder.filePath("a2.wav");
        writeSound(good, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, tone(4410, 1), 1);
        QObject::connect(&player, &MediaPlayer::notified, [this](MediaPlayer* sender) {
            EXPECT_EQ(sender, &player);
            ++notices;
        });
    }

    void open(const QString& fileName)
    {
        player.FileName = fileName;
        player.Open();
    }

    // Delivers the notices still queued, then counts. Reading `notices` directly tells what had
    // arrived before that.
    int noticesAfterEvents()
    {
        QCoreApplication::processEvents();
        return notices;
    }

    QTemporaryDir folder;
    QString good;
    FakeOutput output;
    // Declared after `output`, so that the output is built before the player and outlives it.
    MediaPlayer player{output};
    int notices = 0;
};

struct Encoding {
    const char* name;
    int format;
    int rate;
    int channels;
    // One step of an 8-bit sample spans 256 16-bit steps, so that row allows an error of one step
    // of its own.
    int tolerance;  // in 16-bit steps, for encodings finer or coarser than 16 bits
};

// clang-format off
constexpr Encoding Encodings[] = {
    {"16-bit mono",         SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 1},
    {"24-bit stereo",       SF_FORMAT_WAV | SF_FORMAT_PCM_24, 22050, 2, 2},
    {"float mono",          SF_FORMAT_WAV | SF_FORMAT_FLOAT,  48000, 1, 2},
    {"8-bit unsigned mono", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 11025, 1, 256},
    {"A-law stereo",        SF_FORMAT_WAV | SF_FORMAT_ALAW,   8000,  2, 600},
};
// clang-format on

TEST_F(MediaPlayerTest, OpenDecodesEveryWavEncodingIntoSixteenBitSamples)
{
    for (const Encoding& encoding : Encodings) {
        SCOPED_TRACE(encoding.name);
        const QString path = folder.filePath(QString::fromLatin1(encoding.name) + ".wav");
        const std::vector<double> values = tone(3000, encoding.channels);
        writeSound(path, encoding.format, encoding.rate, values, encoding.channels);

        open(path);

        ASSERT_TRUE(player.isOpen());
        ASSERT_NE(output.loaded, nullptr);
        EXPECT_EQ(output.loaded->sampleRate, encoding.rate);
        EXPECT_EQ(output.loaded->channels, encoding.channels);
        ASSERT_GE(output.loaded->samples.size(), values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            ASSERT_NEAR(output.loaded->samples[i], values[i] * 32767, encoding.tolerance) << "sample " << i;
    }
}

// A compressed sound with 64 bytes overwritten at `where` (a fraction of its
// length): the decoder stops there, with or without a report of its own.
QByteArray damagedFlac(const QString& path, double where)
{
    // The intact sound stays at `path`; the damaged bytes are only returned, and the caller has to
    // write them back.
    writeSound(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, tone(44100, 1), 1);
    QByteArray flac = readBytes(path);
    const auto at = qsizetype(double(flac.size()) * where);
    // Mixing in the index makes the 64 bytes all different instead of one repeated value. The
    // second condition ends the damage at the end of the data when `where` is close to 1.
    for (qsizetype i = at; i < at + 64 && i < flac.size(); ++i)
        flac[i] = char(0x55 ^ (i & 0xFF));
    return flac;
}

TEST_F(MediaPlayerTest, OpenFailsWithTheReasonAndLeavesNothingOpen)
{
    const QByteArray wav = readBytes(good);
    const QString missing = folder.filePath("b9.wav");
    const QString text = folder.filePath("text.wav");
    const QString cutInHeader = folder.filePath("header.wav");
    const QString noSamples = folder.filePath("empty.wav");
    const QString tooLong = folder.filePath("long.wav");
    writeBytes(text, "RIFF? not a sound at all, only words.");
    // A plain PCM WAV header takes 44 bytes, so 30 bytes end inside it, while the 44 kept for the
    // next file are the whole header with no sample after it.
    writeBytes(cutInHeader, wav.left(30));
    writeBytes(noSamples, wav.left(44));
    // 61 seconds of silence: a well-formed file, refused for its length alone.
    writeSound(tooLong, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, std::vector<double>(61 * 8000), 1);
    // A quarter of what it declares comes out, and the decoder says nothing; or
    // it loses its way and says so.
    const QString stopsShort = folder.filePath("short.flac");
    const QString losesSync = folder.filePath("lost.flac");
    writeBytes(stopsShort, damagedFlac(stopsShort, 0.3));
    writeBytes(losesSync, damagedFlac(losesSync, 0.4));

    // clang-format off
    const std::pair<QString, QString> cases[] = {
        {missing,     "Le fichier son " + missing + " est introuvable"},
        {text,        "Le fichier son " + text + " est illisible"},
        {cutInHeader, "Le fichier son " + cutInHeader + " est illisible"},
        {noSamples,   "Le fichier son " + noSamples + " est illisible"},
        {tooLong,     "Le fichier son " + tooLong + " est illisible"},
        {stopsShort,  "Le fichier son " + stopsShort + " est illisible"},
        {losesSync,   "Le fichier son " + losesSync + " est illisible"},
    };
    // clang-format on
    for (const auto& [fileName, message] : cases) {
        SCOPED_TRACE(fileName.toStdString());
        // A sound is open before each failing open, so the checks below also show that the failure
        // closed it.
        open(good);
        EXPECT_EQ(failureOf([&] { open(fileName); }), message);
        EXPECT_FALSE(player.isOpen());
        EXPECT_EQ(failureOf([&] { player.Play(); }), "Aucun périphérique MCI ouvert");
    }
}

// The same file opened again is the file as it is now, even when rewritten
// to the same size at once.
TEST_F(MediaPlayerTest, OpenAgainTakesTheFileAsItIsNow)
{
    open(good);
    // A copy, since the next open replaces `output.loaded`.
    const std::vector<std::int16_t> before = output.loaded->samples;
    std::vector<double> louder = tone(4410, 1);
    for (double& value : louder)
        value *= 1.5;
    // As many frames in the same format give a file of the same size, so the size cannot give the
    // change away.
    writeSound(good, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, louder, 1);

    open(good);

    ASSERT_EQ(output.loaded->samples.size(), before.size());
    // Sample 10 is 0.5 * sin(0.5) of full scale, about 7855, and about 11782 once louder, far
    // beyond the tolerance of 2.
    EXPECT_NEAR(output.loaded->samples[10], 1.5 * before[10], 2);
}

// A decoded note is kept while its file is as it was, and only once the file
// system's clock has moved on since its last change: a file written again
// within the same tick keeps its change time. "Now" is scripted, counted
// from the file's change time.
struct CacheRow {
    const char* name;
    enum Change { Nothing, SameSizeRewrite, RenameOver, RemoveAndWriteAgain } change;
    // Applies to the second open; the first one is always made at 10 seconds.
    std::int64_t secondsSinceChange;
    bool decodedAgain;
};

// clang-format off
constexpr CacheRow CacheRows[] = {
    {"unchanged, still for long",                      CacheRow::Nothing,             10, false},
    {"unchanged, changed a second ago",                CacheRow::Nothing,             1,  true},
    {"rewritten to the same size",                     CacheRow::SameSizeRewrite,     10, true},
    {"renamed over by another file",                   CacheRow::RenameOver,          10, true},
    {"removed and written again, maybe on its inode",  CacheRow::RemoveAndWriteAgain, 10, true},
};
// clang-format on

timespec changeTimeOf(const QString& path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    // The change time moves on writes to the content and on changes to the inode, and unlike the
    // modification time it cannot be set by a program through utimes.
    return status.st_ctim;
}

class DecodedNotes : public ::testing::TestWithParam<CacheRow> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        writeSound(good, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, tone(4410, 1), 1);
    }

    // Reads the change time anew at each call, so after a rewrite the seconds count from the
    // rewrite. Its nanoseconds are dropped: a file changed at 100.9 and opened at 1 gets a `now`
    // of 101, only a tenth of a second later.
    void openAt(std::int64_t secondsSinceChange)
    {
        now = changeTimeOf(good).tv_sec + secondsSinceChange;
        player.FileName = good;
        player.Open();
    }

    // Makes the change until the file's change time has moved: a change
    // within the same tick is what the wait after a change is for.
    void make(CacheRow::Change change)
    {
        const timespec before = changeTimeOf(good);
        const auto moved = [&] {
            const timespec after = changeTimeOf(good);
            return after.tv_sec != before.tv_sec || after.tv_nsec != before.tv_nsec;
        };
        // Must come before the loop, which would never end if nothing changed the file.
        if (change == CacheRow::Nothing)
            return;
        do {
            // Written afresh in each round, because the rename takes it away.
            const QString other = folder.filePath("other.wav");
            switch (change) {
            case CacheRow::SameSizeRewrite:
                writeSound(good, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, louder, 1);
                break;
            case CacheRow::RenameOver:
                writeSound(other, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, louder, 1);
                ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(good).constData()), 0);
                break;
            case CacheRow::RemoveAndWriteAgain:
                ASSERT_TRUE(QFile::remove(good));
                writeSound(good, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, louder, 1);
                break;
            case CacheRow::Nothing:
                break;
            }
        } while (!moved());
    }

    QTemporaryDir folder;
    QString good = folder.filePath("a2.wav");
    FakeOutput output;
    std::int64_t now = 0;
    // The clock reads `now` through `this` whenever the player asks, so openAt() only has to set
    // the field before opening.
    MediaPlayer player{output, nullptr, [this] { return now; }};
    std::vector<double> louder = [] {
        std::vector<double> values = tone(4410, 1);
        for (double& value : values)
            value *= 1.5;
        return values;
    }();
};

TEST_P(DecodedNotes, AreKeptWhileTheirFileStaysAsItWas)
{
    const CacheRow& row = GetParam();
    openAt(10);
    // Holding the first sound keeps its memory in use, so a newly decoded one cannot land at the
    // same address and pass for it in the pointer comparison below.
    const std::shared_ptr<const Sound> first = output.loaded;
    make(row.change);

    openAt(row.secondsSinceChange);

    EXPECT_EQ(output.loaded != first, row.decodedAgain);
    // The samples are checked as well as the pointer: a changed file must give the louder tone,
    // not merely another Sound object.
    const double gain = row.change == CacheRow::Nothing ? 1.0 : 1.5;
    ASSERT_EQ(output.loaded->samples.size(), first->samples.size());
    EXPECT_NEAR(output.loaded->samples[10], gain * first->samples[10], 2);
}

// A kept note is taken on a look at its file's name: once the name no
// longer holds the file, the press fails as a first one would.
TEST_F(DecodedNotes, AreNotKeptOnceTheirFileIsGone)
{
    // TEST_F runs this once without a row, so GetParam() must not be called here.
    openAt(10);
    ASSERT_TRUE(QFile::remove(good));

    EXPECT_EQ(failureOf([&] { openAt(10); }), "Le fichier son " + good + " est introuvable");
    EXPECT_FALSE(player.isOpen());
}

INSTANTIATE_TEST_SUITE_P(Changes, DecodedNotes, ::testing::ValuesIn(CacheRows), [](const auto& info) {
    std::string name;
    // GoogleTest takes only letters, digits and underscores in these names: "unchanged, still"
    // becomes "unchanged__still". The cast is needed because std::isalnum is undefined for
    // negative char values.
    for (const char* c = info.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

TEST_F(MediaPlayerTest, OpenTakesTheSamplesThereAreWhenTheHeaderPromisesGigabytes)
{
    QByteArray wav = readBytes(good);
    // In a WAV file the four letters of the chunk's name are followed by its size in four bytes.
    // If the name is not found, indexOf() gives -1 and the sum is 3, which the assertion below
    // turns away.
    const qsizetype dataSize = wav.indexOf("data") + 4;
    ASSERT_GT(dataSize, 4);
    wav.replace(dataSize, 4, QByteArray("\xf0\xff\xff\x7f", 4));
    const QString lying = folder.filePath("lying.wav");
    writeBytes(lying, wav);

    open(lying);

    ASSERT_TRUE(player.isOpen());
    // The 4410 samples really in the file, whatever the header says.
    EXPECT_EQ(output.loaded->samples.size(), 4410u);
}

TEST_F(MediaPlayerTest, OpenFailsWhenNoAudioOutputIsAvailable)
{
    open(good);
    // Set after a good open, so the file is known to be readable and the second open can only fail
    // at the output.
    output.refusal = "Aucune sortie audio n’est disponible";

    EXPECT_EQ(failureOf([&] { open(good); }), "Aucune sortie audio n’est disponible");
    EXPECT_FALSE(player.isOpen());
}

TEST_F(MediaPlayerTest, PlayWithNothingOpenFails)
{
    EXPECT_EQ(failureOf([&] { player.Play(); }), "Aucun périphérique MCI ouvert");
    // The player refuses by itself, before asking the output for anything.
    EXPECT_EQ(output.calls, "");
}

TEST_F(MediaPlayerTest, OpenStopsTheOpenSoundBeforeLoadingTheNext)
{
    open(good);
    player.Play();
    open(good);

    // The first open has nothing to stop, so the log begins with a load.
    EXPECT_EQ(output.calls, "load start stop load ");
}

TEST_F(MediaPlayerTest, NoticesArriveAsLaterEventsAfterTheOpenThatSentThem)
{
    // Runs after the fixture's counting slot, as slots are called in the order of connection.
    // Until it runs, Notify stays as Open() left it, which tells a queued notice from an immediate
    // one.
    QObject::connect(&player, &MediaPlayer::notified, [](MediaPlayer* sender) { sender->Notify = true; });
    open(good);
    player.Notify = true;

    open(good);

    EXPECT_FALSE(player.Notify);
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(noticesAfterEvents(), 1);
    EXPECT_TRUE(player.Notify);
}

// Steps: N sets Notify, O opens, P plays, E lets the sound play to its end.
struct NoticeCase {
    const char* steps;
    int notices;
};

// The parameter comes through WithParamInterface because MediaPlayerTest already derives from
// ::testing::Test, and TestWithParam would bring in a second copy of that base.
class Notices : public MediaPlayerTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(Notices, ComeForEachEndedOrCutPlayAndForANotifiedClose)
{
    for (const char step : std::string(GetParam().steps)) {
        // clang-format off
        switch (step) {
        case 'N': player.Notify = true; break;
        case 'O': open(good); EXPECT_FALSE(player.Notify); break;
        case 'P': player.Play(); break;
        // Valid only after a P with no O or E in between, since playToTheEnd() needs a waiting
        // callback.
        case 'E': output.playToTheEnd(); break;
        }
        // clang-format on
    }
    // Events are processed once, after the last step, so notices from several steps add up: in
    // OPPE the second P cuts the first play and E ends the second, which makes 2.
    EXPECT_EQ(noticesAfterEvents(), GetParam().notices);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(MediaPlayer, Notices, ::testing::Values(
    NoticeCase{"OO",     0},
    NoticeCase{"NO",     0},  // nothing open to close
    NoticeCase{"ONO",    1},  // the close
    NoticeCase{"OPO",    1},  // the play, cut
    NoticeCase{"OPNO",   2},  // the play, cut, and the close
    NoticeCase{"OPE",    1},  // the play, ended
    NoticeCase{"OPEO",   1},
    NoticeCase{"OPP",    1},  // the first play, superseded by the second
    NoticeCase{"OPPE",   2}
));
// clang-format on

}  // namespace
