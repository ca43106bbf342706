#pragma once

#include <filesystem>
#include <string>
#include <vector>

// French speech, which must answer nothing: each sentence of the corpus's
// sentences.txt spoken by espeak-ng, as mono samples at corpus::SampleRate.
namespace corpus {

// The sentences, one a line, from the corpus's source folder.
std::vector<std::string> sentences(const std::filesystem::path& sourceFolder);

// One sentence spoken, resampled by sox; `scratch` is a folder for the
// files it passes through. Empty when either program fails.
std::vector<float> spokenFrench(const std::string& sentence, const std::filesystem::path& scratch);

}  // namespace corpus
