#include "fade_out.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using namespace std::chrono_literals;

// The full-level stretch begins this much before the frame reported heard
// and lasts at least `Hold` past it, and past where the server may have read
// to by the time the rewrite reaches it; the fade takes `Length`, short
// enough to be heard as a stop, long enough not to click.
constexpr std::chrono::microseconds Backoff = 1ms;
constexpr std::chrono::microseconds Hold = 5ms;
constexpr std::chrono::microseconds Length = 5ms;

}  // namespace

std::size_t framesIn(const Sound& sound, std::chrono::microseconds length)
{
    return static_cast<std::size_t>(std::int64_t{sound.sampleRate} * length.count() / 1'000'000);
}

FadeTail fadeOut(const Sound& sound, std::size_t queued, StreamPosition at)
{
    const auto channels = static_cast<std::size_t>(sound.channels);
    const std::size_t frames = std::min(queued, sound.samples.size() / channels);
    const std::size_t backoff = framesIn(sound, Backoff);
    FadeTail tail;
    tail.from = at.heard > backoff ? at.heard - backoff : 0;
    if (tail.from >= frames)
        return {frames, {}, frames};
    const std::size_t fadeFrom = std::max(at.heard + framesIn(sound, Hold), at.read + at.cycle) + at.late;
    const std::size_t length = std::max<std::size_t>(1, framesIn(sound, Length));
    tail.silentFrom = std::min(frames, fadeFrom + length);
    tail.samples.assign((frames - tail.from) * channels, 0);
    for (std::size_t frame = tail.from; frame < tail.silentFrom; ++frame) {
        const double gain =
            frame < fadeFrom ? 1.0 : 0.5 + 0.5 * std::cos(std::numbers::pi * double(frame - fadeFrom) / double(length));
        for (std::size_t c = 0; c < channels; ++c)
            tail.samples[(frame - tail.from) * channels + c] =
                static_cast<std::int16_t>(std::lrint(gain * sound.samples[frame * channels + c]));
    }
    return tail;
}
