#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// French speech, which must answer nothing: each sentence of the corpus's
// sentences.txt spoken by espeak-ng in each of its voices below, as mono
// samples at corpus::SampleRate.
namespace corpus {

// espeak-ng's French man's voice and two of its women's: a woman speaks
// around 200 Hz, near the violin's G string, where holding a vowel looks
// most like holding a note.
constexpr std::array<std::string_view, 3> Voices = {"fr", "fr+f2", "fr+f4"};

// The sentences, one a line, from the corpus's source folder.
std::vector<std::string> sentences(const std::filesystem::path& sourceFolder);

// One sentence spoken in `voice` (espeak-ng's name), resampled by sox;
// `scratch` is a folder for the files it passes through. Empty when either
// program fails.
std::vector<float> spokenFrench(const std::string& sentence, std::string_view voice,
                                const std::filesystem::path& scratch);

}  // namespace corpus
