/*
 * Feeds arbitrary bytes to MediaPlayer as a sound file and checks the sound it decodes.
 * KeepingOutput takes the place of a real output and catches what Open loads; a Failure is an
 * accepted outcome, while a loaded sound must consist of whole frames.
 */
#include "error_report.h"
#include "fuzz_support.h"
#include "media_player.h"

#include <QHash>

#include <bit>
#include <cstdlib>
#include <utility>

namespace {

// Keeps the decoded sound so that it can be checked; plays nothing.
class KeepingOutput : public AudioOutput {
public:
    std::shared_ptr<const Sound> loaded;

    void load(std::shared_ptr<const Sound> sound) override { loaded = std::move(sound); }
    void start(std::function<void()> /*finished*/) override {}
    void stop() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString fileName = scratchPath(QStringLiteral("son.wav"));
    writeInput(fileName, data, size);
    KeepingOutput output;
    MediaPlayer player(output);
    player.FileName = fileName;
    try {
        player.Open();
    } catch (const Failure&) {
        noteOutcome(0);
        return 0;
    }
    const Sound& sound = *output.loaded;
    // The test for channels comes before the remainder, which would otherwise divide by zero. Five
    // samples on two channels would abort.
    if (sound.samples.empty() || sound.channels < 1 || sound.samples.size() % sound.channels != 0)
        std::abort();
    noteOutcome(qHashMulti(0, sound.channels, sound.sampleRate, std::bit_width(sound.samples.size())));
    return 0;
}
