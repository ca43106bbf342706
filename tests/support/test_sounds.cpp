#include "test_sounds.h"

#include "monitor_recorder.h"
#include "sound_file.h"

#include <stdexcept>
#include <utility>

std::vector<std::int16_t> monoSamples(const QString& fileName)
{
    // loadSound's Failure is a std::runtime_error with the user's message.
    Sound sound = loadSound(fileName);
    if (sound.channels != 1 || sound.sampleRate != MonitorRecorder::Rate)
        throw std::runtime_error(fileName.toStdString() + " is not a mono sound at 44.1 kHz");
    return std::move(sound.samples);
}
