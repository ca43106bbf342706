// The listening path's analysis over the corpus of tools/corpus, made in
// memory, and over French sentences spoken by espeak-ng.
#include "pitch_listener.h"
#include "spoken_sentences.h"
#include "violin_corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// What the capture hands over: 10 ms at a time.
std::vector<HeardPitch> listenTo(std::span<const float> samples, int sampleRate)
{
    PitchListener listener(sampleRate);
    std::vector<HeardPitch> heard;
    const std::size_t chunk = static_cast<std::size_t>(sampleRate / 100);
    for (std::size_t at = 0; at < samples.size(); at += chunk) {
        const ListeningReport report = listener.feed(samples.subspan(at, std::min(chunk, samples.size() - at)));
        heard.insert(heard.end(), report.heard.begin(), report.heard.end());
    }
    return heard;
}

// Each item on its own listener, items spread over the machine's cores:
// the corpus is long, and slower still under the sanitizers.
std::vector<std::vector<HeardPitch>> listenToEach(const std::vector<corpus::Item>& items)
{
    std::vector<std::vector<HeardPitch>> heard(items.size());
    const std::size_t workers = std::max(2u, std::thread::hardware_concurrency());
    std::vector<std::jthread> threads;
    for (std::size_t first = 0; first < workers; ++first)
        threads.emplace_back([&, first] {
            for (std::size_t n = first; n < items.size(); n += workers)
                heard[n] = listenTo(items[n].samples, corpus::SampleRate);
        });
    threads.clear();
    return heard;
}

std::string describe(const std::vector<HeardPitch>& heard)
{
    std::string text;
    for (const HeardPitch& pitch : heard)
        text += " " + std::string(frenchNoteName(pitch.pitchClass)) + std::to_string(pitch.octave) + " "
              + std::to_string(int(std::lround(pitch.cents)));
    return text.empty() ? " nothing" : text;
}

TEST(ListeningToTheCorpus, NamesAlmostEveryNoteRightAndItsCentsClosely)
{
    const std::vector<corpus::Item> items = corpus::notes();
    int right = 0;
    std::vector<double> centsErrors;
    std::string wrong;
    const std::vector<std::vector<HeardPitch>> heardEach = listenToEach(items);
    for (std::size_t n = 0; n < items.size(); ++n) {
        const corpus::Item& item = items[n];
        const std::vector<HeardPitch>& heard = heardEach[n];
        if (!heard.empty() && heard.front().pitchClass == item.midi % 12) {
            ++right;
            if (!item.vibrato)
                centsErrors.push_back(std::abs(heard.front().cents - item.detuneCents));
        } else {
            wrong += "\n  " + item.name + ":" + describe(heard);
        }
    }
    const double share = double(right) / double(items.size());
    EXPECT_GE(share, 0.995) << right << " of " << items.size() << " right; wrong:" << wrong;
    ASSERT_FALSE(centsErrors.empty());
    std::nth_element(centsErrors.begin(), centsErrors.begin() + long(centsErrors.size() / 2), centsErrors.end());
    EXPECT_LE(centsErrors[centsErrors.size() / 2], 3.0);
}

TEST(ListeningToTheCorpus, HearsNoNoteInSoundsThatAreNone)
{
    for (const corpus::Item& item : corpus::answersNothing()) {
        SCOPED_TRACE(item.name);
        const std::vector<HeardPitch> heard = listenTo(item.samples, corpus::SampleRate);
        EXPECT_TRUE(heard.empty()) << "heard" << describe(heard);
    }
}

// A sung vowel: a voice's harmonics (falling as 1/n) shaped by the
// formants of « a » (730, 1090 and 2440 Hz), a 30 ms attack, held at one
// pitch, after a moment of silence.
std::vector<float> sungVowel(double hz, double heldSeconds)
{
    constexpr std::array<std::array<double, 2>, 3> formants = {{{730, 80}, {1090, 90}, {2440, 120}}};
    const auto rate = double(corpus::SampleRate);
    std::vector<float> samples(static_cast<std::size_t>(rate * 0.35), 0.0f);
    for (int i = 0; i < int(rate * (heldSeconds + 0.03)); ++i) {
        const double t = i / rate;
        double value = 0;
        for (int n = 1; n * hz < 5000; ++n) {
            double shape = 0.05;
            for (const auto& [centre, width] : formants)
                shape += 1 / (1 + std::pow((n * hz - centre) / width, 2));
            value += shape / n * std::sin(2 * std::numbers::pi * n * hz * t);
        }
        samples.push_back(float(0.1 * std::min(1.0, t / 0.03) * value));
    }
    samples.resize(samples.size() + static_cast<std::size_t>(rate * 0.2), 0.0f);
    return samples;
}

// The pupil may sing the note: a man's G3, a woman's D4 and A4, held 300 ms.
TEST(ListeningToAVoice, AnswersASungVowelHeldAtOnePitch)
{
    const struct {
        double hz;
        int pitchClass;
    } rows[] = {{196.00, 7}, {293.66, 2}, {440.00, 9}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.hz);
        const std::vector<HeardPitch> heard = listenTo(sungVowel(row.hz, 0.3), corpus::SampleRate);
        ASSERT_EQ(heard.size(), 1u) << "heard" << describe(heard);
        EXPECT_EQ(heard.front().pitchClass, row.pitchClass);
    }
}

// A voice glides through its pitches; held vowels may come close to a note.
// At most one answer a minute is allowed, in each voice; none is the aim.
TEST(ListeningToSpeech, AnswersAtMostOnceAMinuteInEveryVoice)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ecoutel-speech-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::vector<std::string> sentences = corpus::sentences(CORPUS_SOURCE_FOLDER);
    ASSERT_FALSE(sentences.empty()) << "no sentences.txt";
    for (const std::string_view voiceName : corpus::Voices) {
        SCOPED_TRACE(voiceName);
        double seconds = 0;
        int answers = 0;
        std::string heardText;
        for (std::size_t n = 0; n < sentences.size(); ++n) {
            // Each sentence after a moment of silence, as the listener hears a room first.
            std::vector<float> samples(static_cast<std::size_t>(corpus::SampleRate * 0.35), 0.0f);
            const std::vector<float> voice = corpus::spokenFrench(sentences[n], voiceName, folder);
            ASSERT_FALSE(voice.empty()) << "espeak-ng or sox failed on: " << sentences[n];
            samples.insert(samples.end(), voice.begin(), voice.end());
            seconds += double(voice.size()) / corpus::SampleRate;
            for (const HeardPitch& pitch : listenTo(samples, corpus::SampleRate)) {
                heardText += " [" + std::to_string(n + 1) + "]" + describe({pitch});
                answers += answerLetterOf(pitch.pitchClass).has_value();
            }
        }
        ASSERT_GT(seconds, 60.0) << "the sentences are too short to judge a rate";
        EXPECT_LE(answers, int(seconds / 60)) << answers << " answers in " << seconds << " s; heard:" << heardText;
        RecordProperty("speech_seconds_" + std::string(voiceName), std::to_string(seconds));
        RecordProperty("speech_heard_" + std::string(voiceName), heardText);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
