// Writes the listening corpus as 16-bit mono WAV files into the folder given,
// for playing into a microphone (real or virtual) and for the benchmarks.
// tools/make-corpus adds the spoken sentences. With --note, one clean bowed
// note only, as a test that plays a single note needs (the whole corpus
// takes seconds to make).
#include "violin_corpus.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

bool write(const std::string& path, const corpus::Item& item)
{
    if (corpus::writeWav(path, item.samples))
        return true;
    std::fprintf(stderr, "make_corpus: cannot write %s\n", path.c_str());
    return false;
}

bool writeInto(const std::filesystem::path& folder, const corpus::Item& item)
{
    return write((folder / (item.name + ".wav")).string(), item);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string_view(argv[1]) == "--note") {
        char* midiEnd = nullptr;
        char* centsEnd = nullptr;
        const long midi = std::strtol(argv[2], &midiEnd, 10);
        const double cents = std::strtod(argv[3], &centsEnd);
        if (*midiEnd == '\0' && *centsEnd == '\0' && midi >= 36 && midi <= 95 && std::abs(cents) <= 50)
            return write(argv[4], corpus::bowedNote(int(midi), cents, false, false)) ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus FOLDER\n       make_corpus --note MIDI CENTS FILE\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder / "notes");
    std::filesystem::create_directories(folder / "nothing");
    for (const corpus::Item& item : corpus::notes())
        if (!writeInto(folder / "notes", item))
            return 1;
    for (const corpus::Item& item : corpus::answersNothing())
        if (!writeInto(folder / "nothing", item))
            return 1;
    return 0;
}
