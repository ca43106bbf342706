#pragma once

#include "sound_file.h"

#include <functional>
#include <memory>

// Where decoded sounds are played. The program uses desktopAudio(); tests of
// the windows put their own in its place.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Stops any sound and gets ready to play `sound`. Throws Failure when no
    // audio output is available.
    virtual void load(std::shared_ptr<const Sound> sound) = 0;

    // Starts the loaded sound from its beginning and returns at once.
    // `finished` runs on the GUI thread once it has played to its end; it does
    // not run for a sound cut by stop() or load().
    virtual void start(std::function<void()> finished) = 0;

    // Stops the sound that plays, if any.
    virtual void stop() = 0;
};

// The desktop's sound server (PulseAudio protocol). Connects when sound is
// first needed, and again at the next load() after the server went away.
AudioOutput& desktopAudio();
