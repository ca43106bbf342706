#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class DataFile;

// A sound decoded whole, as 16-bit interleaved samples.
struct Sound {
    int sampleRate = 44100;
    int channels = 1;
    std::vector<std::int16_t> samples;
};

// Reads a sound file whole, in any encoding libsndfile reads. Throws Failure
// with the user's message when the file is missing, cannot be opened, or
// does not give all the sound it declares.
Sound loadSound(const QString& fileName);

// The same from the data file `fileName` opened already, for a caller that
// looks at the opened file too.
Sound loadSound(const DataFile& data, const QString& fileName);
