// Writes the listening corpus as 16-bit mono WAV files into the folder given,
// for playing into a microphone (real or virtual) and for the benchmarks.
// tools/make-corpus adds the spoken sentences.
#include "violin_corpus.h"

#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

bool write(const std::filesystem::path& folder, const corpus::Item& item)
{
    SF_INFO info{};
    info.samplerate = corpus::SampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    const std::string path = (folder / (item.name + ".wav")).string();
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "make_corpus: cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    const auto count = static_cast<sf_count_t>(item.samples.size());
    const bool whole = sf_writef_float(file, item.samples.data(), count) == count;
    sf_close(file);
    return whole;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder / "notes");
    std::filesystem::create_directories(folder / "nothing");
    for (const corpus::Item& item : corpus::notes())
        if (!write(folder / "notes", item))
            return 1;
    for (const corpus::Item& item : corpus::answersNothing())
        if (!write(folder / "nothing", item))
            return 1;
    return 0;
}
