#pragma once

#include <sys/types.h>

#include <vector>

// The sound server's processes: those tests/support/with-pipewire lists in
// SOUND_SERVER_PIDS, or PulseAudio's from its pid file. Ends the program,
// saying why, when there is none.
std::vector<pid_t> soundServer();
