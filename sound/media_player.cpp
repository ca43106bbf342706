#include "media_player.h"

#include "data_file.h"
#include "error_report.h"

#include <QMetaObject>
#include <QPointer>

#include <time.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>
#include <utility>

namespace {

// Notes last a few seconds. Anything much longer is a broken or foreign file,
// and must not make us allocate gigabytes on the word of its header.
constexpr sf_count_t MaxSeconds = 60;
constexpr sf_count_t MaxSamples = MaxSeconds * 48000 * 2;
constexpr int MaxChannels = 8;
constexpr int MinRate = 1000;
constexpr int MaxRate = 384000;
constexpr sf_count_t ChunkFrames = 16384;

Failure notFound(const QString& fileName)
{
    return Failure(QStringLiteral("Le fichier son %1 est introuvable").arg(fileName));
}

Failure cannotOpen(const QString& fileName)
{
    return Failure(QStringLiteral("Impossible d'ouvrir le fichier son %1").arg(fileName));
}

Failure unreadable(const QString& fileName)
{
    return Failure(QStringLiteral("Le fichier %1 n'est pas un son lisible").arg(fileName));
}

// libsndfile turns every integer encoding into 16-bit samples itself, but
// hands float samples over unscaled, that is silent, or scaled to the file's
// own peak: those are read as floats, in [-1, 1], and scaled here.
sf_count_t readScaled(SNDFILE* file, std::vector<float>& floats, std::vector<std::int16_t>& chunk)
{
    const sf_count_t read = sf_readf_float(file, floats.data(), ChunkFrames);
    const auto channels = static_cast<sf_count_t>(floats.size()) / ChunkFrames;
    std::transform(floats.begin(), floats.begin() + std::max<sf_count_t>(read, 0) * channels, chunk.begin(),
                   [](float value) {
                       return static_cast<std::int16_t>(std::lrint(std::clamp(value * 32768.0f, -32768.0f, 32767.0f)));
                   });
    return read;
}

// Any sound file libsndfile reads, in any encoding, as 16-bit samples.
Sound decode(const QString& fileName, const DataFile& data)
{
    SF_INFO info{};
    const std::unique_ptr<SNDFILE, decltype(&sf_close)> file(
        sf_open_fd(data.descriptor(), SFM_READ, &info, SF_FALSE), &sf_close);
    if (!file || info.channels < 1 || info.channels > MaxChannels || info.samplerate < MinRate
        || info.samplerate > MaxRate)
        throw unreadable(fileName);

    Sound sound;
    sound.sampleRate = info.samplerate;
    sound.channels = info.channels;
    const sf_count_t maxFrames = std::min(MaxSeconds * info.samplerate, MaxSamples / info.channels);
    const bool floating = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT
        || (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_DOUBLE;
    sound.samples.reserve(static_cast<std::size_t>(std::clamp<sf_count_t>(info.frames, 0, maxFrames) * info.channels));
    std::vector<std::int16_t> chunk(static_cast<std::size_t>(ChunkFrames * info.channels));
    std::vector<float> floats(floating ? chunk.size() : 0);
    sf_count_t frames = 0;
    for (;;) {
        const sf_count_t read = floating ? readScaled(file.get(), floats, chunk)
                                         : sf_readf_short(file.get(), chunk.data(), ChunkFrames);
        if (read <= 0)
            break;
        frames += read;
        if (frames > maxFrames)
            throw unreadable(fileName);
        sound.samples.insert(sound.samples.end(), chunk.begin(), chunk.begin() + read * info.channels);
    }
    // A file written while it was read may have given bytes of two versions.
    if (frames == 0 || sf_error(file.get()) != SF_ERR_NO_ERROR || data.changed())
        throw unreadable(fileName);
    return sound;
}

}  // namespace

std::int64_t MediaPlayer::timeOfDay()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

MediaPlayer::MediaPlayer(AudioOutput& output, QObject* parent, Now now)
    : QObject(parent)
    , m_output(output)
    , m_now(std::move(now))
{
}

MediaPlayer::~MediaPlayer()
{
    if (m_sound)
        m_output.stop();
}

void MediaPlayer::Open()
{
    const bool noticeForClose = Notify && m_sound;
    Notify = false;
    close();
    if (noticeForClose)
        sendNotice();
    std::shared_ptr<const Sound> sound = soundOf(FileName);
    m_output.load(sound);
    m_sound = std::move(sound);
}

// Each press looks at its note's file again, so a file removed, replaced or
// broken since is seen at once; but a note is decoded again only when its
// file has changed: the press is heard sooner. An exercise draws from a few
// notes, so the last few decoded are kept; a file changed too lately for a
// later change to show in its stamp is decoded at every open.
std::shared_ptr<const Sound> MediaPlayer::soundOf(const QString& fileName)
{
    if (std::shared_ptr<const Sound> kept = keptSound(fileName))
        return kept;
    const DataFile data(fileName);
    if (!data.isOpen())
        throw data.isMissing() ? notFound(fileName) : cannotOpen(fileName);
    if (!data.stamp().settledBy(m_now()))
        return std::make_shared<const Sound>(decode(fileName, data));
    if (m_decoded.size() == DecodedKept)
        m_decoded.pop_back();
    m_decoded.insert(m_decoded.begin(), {data.stamp(), std::make_shared<const Sound>(decode(fileName, data))});
    return m_decoded.front().sound;
}

// The sound of a file as it was when decoded, on a look at its name alone:
// opening it again would delay the press for nothing. Anything else, even a
// name that is no longer a regular file, goes to the open that checks it.
std::shared_ptr<const Sound> MediaPlayer::keptSound(const QString& fileName)
{
    const std::optional<FileStamp> stamp = stampOfName(fileName);
    if (!stamp || !stamp->settledBy(m_now()))
        return nullptr;
    const auto known = std::find_if(m_decoded.begin(), m_decoded.end(),
                                    [&](const Decoded& decoded) { return decoded.stamp == *stamp; });
    if (known == m_decoded.end())
        return nullptr;
    std::rotate(m_decoded.begin(), known, known + 1);
    return m_decoded.front().sound;
}

void MediaPlayer::Play()
{
    if (!m_sound)
        throw Failure(QStringLiteral("Aucun périphérique MCI ouvert"));
    if (m_playing)
        sendNotice();
    m_playing = true;
    m_output.start([player = QPointer<MediaPlayer>(this)] {
        if (player)
            player->playEnded();
    });
}

bool MediaPlayer::isOpen() const
{
    return m_sound != nullptr;
}

void MediaPlayer::close()
{
    if (!m_sound)
        return;
    m_output.stop();
    m_sound.reset();
    if (std::exchange(m_playing, false))
        sendNotice();
}

// Notices come as later events, never inside the call that caused them: a
// handler that re-arms Notify must see the Open that sent them finished.
void MediaPlayer::sendNotice()
{
    QMetaObject::invokeMethod(this, [this] { emit notified(this); }, Qt::QueuedConnection);
}

void MediaPlayer::playEnded()
{
    m_playing = false;
    emit notified(this);
}
