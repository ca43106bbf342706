#pragma once

#include <pulse/simple.h>

// The reference the player is measured against: a plain pa_simple playback
// stream, mono 16-bit at the monitor's rate, with a 10 ms target length, to
// the default sink or the one named. Exits the benchmark when the sound
// server refuses it.
pa_simple* plainStream(const char* sink = nullptr);
