// Answering on the violin, in memory: how often the analysis names a note of
// the corpus right, how close its cents are, how long after the note's onset
// it answers, what it answers to sounds that are no note and to speech, and
// what it costs. Run by scripts/bench; the sentences are spoken by espeak-ng.
#include "pitch_listener.h"
#include "spoken_sentences.h"
#include "table.h"
#include "violin_corpus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Plays corpus items through the pitch analysis block by block and prints how right, how exact,
// how prompt and how costly its answers are. listenTo turns an item's samples into answers stamped
// with their time, and main draws every figure from those lists. Three passes follow one another:
// notes with a known pitch, sounds that should give no answer, then spoken sentences written to a
// temporary folder. CPU time is taken around the first pass only.
struct Heard {
    HeardPitch pitch;
    double seconds;  // into the item, when the answer came
};

// The capture hands over 25 ms at a time, as the record stream asks.
std::vector<Heard> listenTo(const std::vector<float>& samples, int rate = corpus::SampleRate)
{
    // A new listener for each call, so that nothing heard in one item carries over to the next.
    PitchListener listener(rate);
    std::vector<Heard> heard;
    const auto block = static_cast<std::size_t>(rate / 40);
    for (std::size_t at = 0; at < samples.size(); at += block) {
        // The last block may be shorter. An answer is stamped with the end of the block that
        // brought it, so times move in steps of 25 ms: at 44100 Hz a block is 1102 samples.
        const std::size_t count = std::min(block, samples.size() - at);
        const ListeningReport report = listener.feed(std::span(samples).subspan(at, count));
        for (const HeardPitch& pitch : report.heard)
            heard.push_back({pitch, double(at + count) / rate});
    }
    return heard;
}

double p95(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // Nearest rank: 50 values give ceil(47.5) - 1 = 47, the 48th smallest, and 10 values give the
    // largest. The list must hold at least one value.
    return values[std::min(values.size() - 1, static_cast<std::size_t>(std::ceil(0.95 * values.size())) - 1)];
}

double processSeconds()
{
    // CPU time of the whole process, all threads together, so time spent waiting does not count.
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

}  // namespace

int main()
{
    // Each note starts at a random phase of the analysis hop, as a bow does.
    std::mt19937 random(36);
    // With the fixed seed above, the shifts repeat from run to run.
    std::uniform_int_distribution<int> phase(0, PitchListener::HopSize - 1);

    int notes = 0, right = 0, violinNotes = 0;
    std::vector<double> centsErrors, delayViolin, delayLow;
    double audioSeconds = 0;
    // The span also takes in corpus::notes() and the inserted silence, so the cost shown is no
    // less than the analysis's own.
    const double cpuBefore = processSeconds();
    for (corpus::Item& item : corpus::notes()) {
        const int shift = phase(random);
        item.samples.insert(item.samples.begin(), static_cast<std::size_t>(shift), 0.0f);
        audioSeconds += double(item.samples.size()) / corpus::SampleRate;
        const std::vector<Heard> heard = listenTo(item.samples);
        ++notes;
        // Only the first answer counts, and only its pitch class: MIDI 57 and 69 both give 9, so a
        // wrong octave passes. A note missed or misnamed adds nothing to the cents and delays
        // below.
        if (heard.empty() || heard.front().pitch.pitchClass != item.midi % 12)
            continue;
        ++right;
        // The error is measured from the detuning the item was made with: a note 10 cents sharp
        // heard as 12 is 2 off.
        if (!item.vibrato)
            centsErrors.push_back(std::abs(heard.front().pitch.cents - item.detuneCents));
        // The silence put in front delays the onset too, so it is taken off again; a shift of 441
        // samples at 44100 Hz is 10 ms. MIDI 55 is G3, the violin's lowest string.
        const double delay = 1000 * (heard.front().seconds - corpus::OnsetSeconds - double(shift) / corpus::SampleRate);
        (item.midi >= 55 ? delayViolin : delayLow).push_back(delay);
        violinNotes += item.midi >= 55;
    }
    const double cpu = processSeconds() - cpuBefore;

    // A single figure fills the least, median and most of its row alike.
    const double share = 100.0 * right / notes;
    printRow("Violin answer: notes of the corpus named right (% of " + std::to_string(notes) + ")",
             {share, share, share}, std::nullopt, ">= 99.5 %", share >= 99.5);
    const Figures cents = figuresOf(centsErrors);
    printRow("Violin answer: cents error, steady notes (cents)", cents, std::nullopt, "median <= 3", cents.median <= 3);
    const Figures violin = figuresOf(delayViolin);
    printRow("Violin answer: onset -> answer in the analysis, G3 up (ms)", violin, std::nullopt, "-", true, 1);
    printRow("Violin answer: onset -> answer in the analysis, G3 up, p95 (ms)",
             {p95(delayViolin), p95(delayViolin), p95(delayViolin)}, std::nullopt, "-", true, 1);
    printRow("Violin answer: onset -> answer in the analysis, C2 to F#3 (ms)", figuresOf(delayLow), std::nullopt, "-",
             true, 1);
    // CPU seconds per second of audio: 3 s spent on 100 s of sound is 3 % of a core.
    const double core = 100.0 * cpu / audioSeconds;
    printRow("Violin answer: analysis cost (% of one core)", {core, core, core}, std::nullopt, "<= 3 %", core <= 3);

    int nothingAnswers = 0;
    // Every answer counts here, whatever its pitch; the speech below counts only pitch classes
    // that have an answer letter.
    for (const corpus::Item& item : corpus::answersNothing())
        nothingAnswers += int(listenTo(item.samples).size());
    printCountRow("Violin answer: notes heard in silence, room, chords, glissando, scratch", nothingAnswers, "0",
                  nothingAnswers == 0);

    // The sentences as tools/make-corpus speaks them, in each voice.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "ecoutel-bench-speech";
    std::filesystem::create_directories(folder);
    for (const std::string_view voiceName : corpus::Voices) {
        double speechSeconds = 0;
        int speechAnswers = 0;
        for (const std::string& sentence : corpus::sentences(CORPUS_SOURCE_FOLDER)) {
            // The silence leading into each sentence is left out of speechSeconds, so it does not
            // flatter the rate per minute.
            std::vector<float> samples(static_cast<std::size_t>(0.35 * corpus::SampleRate), 0.0f);
            const std::vector<float> voice = corpus::spokenFrench(sentence, voiceName, folder);
            // A sentence that yields no sound ends the run with status 1, before this voice's row
            // is printed.
            if (voice.empty())
                return 1;
            samples.insert(samples.end(), voice.begin(), voice.end());
            speechSeconds += double(voice.size()) / corpus::SampleRate;
            for (const Heard& heard : listenTo(samples))
                speechAnswers += answerLetterOf(heard.pitch.pitchClass).has_value();
        }
        // Two answers in 240 s of speech come to 0.5 per minute.
        const double perMinute = speechAnswers * 60 / speechSeconds;
        printRow("Violin answer: answers to French speech, voice " + std::string(voiceName) + " (per minute, "
                     + std::to_string(int(speechSeconds)) + " s)",
                 {perMinute, perMinute, perMinute}, std::nullopt, "<= 1, 0 the aim", perMinute <= 1);
    }
    std::filesystem::remove_all(folder);
    std::printf("corpus notes named right: %d of %d; notes from G3 up: %d\n", right, notes, violinNotes);
    return 0;
}
