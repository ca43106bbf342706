#include "sound_file.h"

#include "data_file.h"
#include "error_report.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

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
    return Failure(QStringLiteral("Impossible d’ouvrir le fichier son %1").arg(fileName));
}

Failure unreadable(const QString& fileName)
{
    return Failure(QStringLiteral("Le fichier son %1 est illisible").arg(fileName));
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

}  // namespace

Sound loadSound(const QString& fileName)
{
    const DataFile file(fileName);
    return loadSound(file, fileName);
}

Sound loadSound(const DataFile& data, const QString& fileName)
{
    if (!data.isOpen())
        throw data.isMissing() ? notFound(fileName) : cannotOpen(fileName);

    SF_INFO info{};
    const std::unique_ptr<SNDFILE, decltype(&sf_close)> file(sf_open_fd(data.descriptor(), SFM_READ, &info, SF_FALSE),
                                                             &sf_close);
    if (!file || info.channels < 1 || info.channels > MaxChannels || info.samplerate < MinRate
        || info.samplerate > MaxRate)
        throw unreadable(fileName);

    Sound sound;
    sound.sampleRate = info.samplerate;
    sound.channels = info.channels;
    const sf_count_t maxFrames = std::min(MaxSeconds * info.samplerate, MaxSamples / info.channels);
    const bool floating =
        (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT || (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_DOUBLE;
    sound.samples.reserve(static_cast<std::size_t>(std::clamp<sf_count_t>(info.frames, 0, maxFrames) * info.channels));
    std::vector<std::int16_t> chunk(static_cast<std::size_t>(ChunkFrames * info.channels));
    std::vector<float> floats(floating ? chunk.size() : 0);
    sf_count_t frames = 0;
    for (;;) {
        const sf_count_t read =
            floating ? readScaled(file.get(), floats, chunk) : sf_readf_short(file.get(), chunk.data(), ChunkFrames);
        if (read <= 0)
            break;
        frames += read;
        if (frames > maxFrames)
            throw unreadable(fileName);
        sound.samples.insert(sound.samples.end(), chunk.begin(), chunk.begin() + read * info.channels);
    }
    // A read that stops short of the frames the file declares, a damaged
    // compressed stream for one, would play part of the note as if it were
    // all of it. A file written while it was read may have given bytes of
    // two versions.
    if (frames == 0 || frames < info.frames || sf_error(file.get()) != SF_ERR_NO_ERROR || data.changed())
        throw unreadable(fileName);
    return sound;
}
