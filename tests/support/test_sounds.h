#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// The samples of a mono sound file at the recorder's 44.1 kHz, read as the
// program reads it (loadSound). Throws std::runtime_error, saying why, when
// the file cannot be read or is not such a sound.
std::vector<std::int16_t> monoSamples(const QString& fileName);
