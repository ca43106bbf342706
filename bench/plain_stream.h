#pragma once

#include <pulse/simple.h>

#include <chrono>

// The reference the player is measured against: a plain pa_simple playback
// stream, mono 16-bit at the monitor's rate, with a target length of
// `targetLength` (10 ms unless told), to the default sink or the one named.
// Exits the benchmark when the sound server refuses it.
pa_simple* plainStream(const char* sink = nullptr,
                       std::chrono::milliseconds targetLength = std::chrono::milliseconds(10));
