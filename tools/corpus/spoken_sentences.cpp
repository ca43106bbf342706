/*
 * Turns written sentences into speech samples by running two outside programs in turn.
 * spokenFrench writes the sentence to a file, has espeak-ng speak it and sox resample it, then
 * reads the result back. The scratch file names are fixed, so calls that overlap need separate
 * folders.
 */
#include "spoken_sentences.h"

#include "violin_corpus.h"

#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <memory>

extern char** environ;

namespace corpus {

namespace {

// A program and its arguments, with no shell between: a sentence's quotes
// and dollars stay text.
bool run(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    // The spawn call finds the end of the arguments by this null; the pointers before it point
    // into `arguments`, which must stay unchanged until then.
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    // A signal can interrupt the wait with EINTR while the child still runs, so only other errors
    // give up.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<float> monoSamples(const std::filesystem::path& file)
{
    SF_INFO info{};
    const std::unique_ptr<SNDFILE, decltype(&sf_close)> sound(sf_open(file.c_str(), SFM_READ, &info), &sf_close);
    if (!sound || info.channels != 1 || info.samplerate != SampleRate)
        return {};
    std::vector<float> samples(static_cast<std::size_t>(info.frames));
    // Drops the zeros left at the end if fewer frames were read than the header promised.
    samples.resize(static_cast<std::size_t>(sf_readf_float(sound.get(), samples.data(), info.frames)));
    return samples;
}

}  // namespace

std::vector<std::string> sentences(const std::filesystem::path& sourceFolder)
{
    std::ifstream file(sourceFolder / "sentences.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

std::vector<float> spokenFrench(const std::string& sentence, std::string_view voice,
                                const std::filesystem::path& scratch)
{
    const std::filesystem::path text = scratch / "sentence.txt";
    const std::filesystem::path spoken = scratch / "spoken.wav";
    const std::filesystem::path resampled = scratch / "sentence.wav";
    // The temporary stream closes at the end of this statement, so the text is on file before
    // espeak-ng opens it.
    std::ofstream(text) << sentence << '\n';
    if (!run({"espeak-ng", "-v", std::string(voice), "-w", spoken.string(), "-f", text.string()}))
        return {};
    if (!run({"sox", "-q", spoken.string(), "-r", std::to_string(SampleRate), "-b", "16", "-c", "1",
              resampled.string()}))
        return {};
    return monoSamples(resampled);
}

}  // namespace corpus
