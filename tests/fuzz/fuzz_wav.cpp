/*
 * Decodes each input as a sound file and aborts unless loadSound either throws Failure or returns
 * a sound made of whole frames.
 */
#include "error_report.h"
#include "fuzz_support.h"
#include "sound_file.h"

#include <QHash>

#include <bit>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString fileName = scratchPath(QStringLiteral("son.wav"));
    writeInput(fileName, data, size);
    Sound sound;
    try {
        sound = loadSound(fileName);
    } catch (const Failure&) {
        noteOutcome(0);
        return 0;
    }
    // The channel count is tested first, as the modulo would divide by zero.
    if (sound.samples.empty() || sound.channels < 1 || sound.samples.size() % sound.channels != 0)
        std::abort();
    noteOutcome(qHashMulti(0, sound.channels, sound.sampleRate, std::bit_width(sound.samples.size())));
    return 0;
}
