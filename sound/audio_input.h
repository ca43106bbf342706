#pragma once

#include "pitch_listener.h"

#include <functional>
#include <string>

// Where the microphone's sound comes from, analysed as it arrives. The
// program uses the desktop's default source; tests of the windows put their
// own in its place.
class AudioInput {
public:
    using Reports = std::function<void(const ListeningReport&)>;
    using Failed = std::function<void(const std::string& message)>;

    virtual ~AudioInput() = default;

    // Opens the default source and listens from now, the room measured anew.
    // `reports` and `failed` run on the GUI thread, never after stop(); after
    // `failed` nothing more comes until the next start().
    virtual void start(Reports reports, Failed failed) = 0;

    // Closes the record stream: the desktop's microphone indicator goes off.
    virtual void stop() = 0;
};

// The desktop's default source through its sound server.
AudioInput& desktopMicrophone();
