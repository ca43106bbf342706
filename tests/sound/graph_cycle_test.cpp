// What the program's streams do to a PipeWire graph at a desktop's default
// cycle, which every program on the output plays at unless a running
// stream asks for shorter. The default and the cycle are read from the real
// server; run under tests/support/with-pipewire with MICROPHONE=mic and no
// PIPEWIRE_QUANTUM.
#include "audio_input.h"
#include "pipewire_graph.h"
#include "pulse_output.h"
#include "waiting.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>

namespace {

using namespace std::chrono_literals;

GraphClock desktop;
// The sinks that drive the graph: the notes' and the one the default
// source, the virtual microphone, is the monitor of.
const QString Speakers = QStringLiteral("test");
const QString Microphone = QStringLiteral("mic");
// Cycles enough to see one shorter than the rest, when a stream comes and
// goes between them; at 1024 samples, under a second.
constexpr int Cycles = 40;

std::shared_ptr<const Sound> tone(double seconds)
{
    auto sound = std::make_shared<Sound>();
    sound->sampleRate = 44100;
    sound->channels = 1;
    for (int i = 0; i < static_cast<int>(seconds * sound->sampleRate); ++i)
        sound->samples.push_back(
            static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * i / sound->sampleRate)));
    return sound;
}

void listen(PulseOutput& output)
{
    output.microphone().start([](const ListeningReport&) {},
                              [](const std::string& message) { ADD_FAILURE() << "listening failed: " << message; });
}

struct Use {
    const char* what;
    bool plays;
    bool listens;
};

void PrintTo(const Use& use, std::ostream* out)
{
    *out << use.what;
}

class GraphWhileInUse : public ::testing::TestWithParam<Use> {};

// A note, the ready stream that runs after it, the record stream of
// "Répondre au violon": none may hold the graph at a shorter cycle than
// the desktop's, which every other program would pay for.
TEST_P(GraphWhileInUse, RunsAtNoShorterCycleThanTheDesktopDefault)
{
    const Use use = GetParam();
    // Listening alone: the ready stream, connected by the load, is corked
    // at once.
    PulseOutput output(use.plays ? 5s : 0s);
    output.load(tone(4));
    if (use.listens)
        listen(output);
    if (use.plays)
        output.start({});
    const QString& driver = use.plays ? Speakers : Microphone;
    ASSERT_TRUE(runEventsUntil([&] { return nodeRuns(driver); }, 5s)) << "the sink never ran";

    const std::optional<int> shortest = shortestCycle(desktop.rate, Cycles, 10s);
    ASSERT_TRUE(shortest) << "the graph ran fewer than " << Cycles << " cycles in 10 s";
    EXPECT_GE(*shortest, desktop.quantum) << "samples a cycle, the desktop's default being " << desktop.quantum;
    output.microphone().stop();
}

INSTANTIATE_TEST_SUITE_P(Streams, GraphWhileInUse,
                         ::testing::Values(Use{"Note", true, false}, Use{"Listening", false, true},
                                           Use{"NoteWhileListening", true, true}),
                         [](const ::testing::TestParamInfo<Use>& info) { return std::string(info.param.what); });

// Once nothing sounds, the graph is back at the desktop's cycle, or
// stopped, within the time the ready stream is kept running after a note
// and the time it takes the server to see it corked.
TEST(GraphWhenIdle, IsBackAtTheDesktopDefaultSoonAfterTheLastNote)
{
    constexpr auto KeepRunning = 1s;
    PulseOutput output(KeepRunning);
    bool ended = false;
    output.load(tone(0.3));
    output.start([&] { ended = true; });
    ASSERT_TRUE(runEventsUntil([&] { return ended; }, 5s)) << "the note never ended";

    // The sink stops a moment between streams: the graph has stopped when
    // it runs no cycle for a while.
    const auto letGo = [] {
        const std::optional<int> shortest = shortestCycle(desktop.rate, 8, 2s);
        return !shortest || *shortest >= desktop.quantum;
    };
    EXPECT_TRUE(runEventsUntil(letGo, KeepRunning + 3s))
        << "still held below " << desktop.quantum << " samples a cycle " << (KeepRunning + 3s).count()
        << " s after the note ended";
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    const std::optional<GraphClock> settings = graphDefault();
    if (!settings) {
        std::fprintf(stderr, "no PipeWire settings: run under tests/support/with-pipewire\n");
        return 1;
    }
    desktop = *settings;
    return RUN_ALL_TESTS();
}
