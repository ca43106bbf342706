// What the sound server spends while a person practises, and at which cycle
// the program leaves a PipeWire graph that every other program on the output
// shares. A scripted session in the real exercise screen ("Quatre notes avec
// octave", every string an answer): "JOUER LA NOTE" at a random phase, one to
// three seconds of thought, an answer button, half a second to a second and a
// half before the next note; with "Répondre au violon" ticked or not. Three
// sides take the same session: the program's own output asking what it asks
// (PulseOutput::TargetLength), the same output asking 20 ms as it did before,
// and the desktop's default, a plain pa_simple stream asking nothing for the
// notes and a plain record stream asking nothing for the listening, which
// neither holds the graph nor wakes the server more than it would. The server
// CPU is its processes' utime + stime (/proc/PID/stat) over each session; each
// side plays two halves, in the order A B C C B A, so that a drift of the
// machine's load falls on all alike. Then, apart (the server's profiler costs
// CPU of its own), the cycle the graph runs while a note sounds, and how long
// after the note's end it is back at its default cycle or stopped, read from
// the server (pw-profiler, pw-metadata, pw-dump); on PulseAudio, the latency
// the sink runs at (pactl). Run it under tests/support/with-pipewire (no
// PIPEWIRE_QUANTUM: a desktop's default cycle) or with-pulse, with
// MICROPHONE=mic; the first argument names the server in the table, the
// second the seconds of each session (60 unless told).
#include "audio_input.h"
#include "pipewire_graph.h"
#include "pulse_output.h"
#include "sound_server.h"
#include "table.h"
#include "test_windows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int Type = 10;
constexpr auto KeepSpareRunning = 5s;
// Between sessions, the last side's ready stream corks and the graph settles.
constexpr auto Settle = KeepSpareRunning + 2s;

std::mt19937 chance{std::random_device{}()};

int between(int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(chance);
}

// The desktop's default for the notes: a plain stream asking nothing,
// connected for the session, which plays each note from a thread of its own
// as a simple player does, and says when a note has played to its end.
class PlainOutput final : public AudioOutput {
public:
    PlainOutput()
        : m_player([this] { play(); })
    {
    }
    ~PlainOutput() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_one();
        m_player.join();
    }

    void load(std::shared_ptr<const Sound> sound) override
    {
        std::lock_guard lock(m_mutex);
        m_loaded = std::move(sound);
        m_next = nullptr;
        ++m_order;
    }
    void start(std::function<void()> finished) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_next = m_loaded;
            m_finished = std::move(finished);
            ++m_order;
        }
        m_changed.notify_one();
    }
    void stop() override
    {
        std::lock_guard lock(m_mutex);
        m_next = nullptr;
        ++m_order;
    }

private:
    void play()
    {
        pa_simple* stream = nullptr;
        pa_sample_spec format{};
        std::unique_lock lock(m_mutex);
        while (!m_quit) {
            m_changed.wait(lock, [&] { return m_quit || m_next; });
            if (m_quit)
                break;
            const std::shared_ptr<const Sound> sound = std::exchange(m_next, nullptr);
            const std::uint64_t order = m_order;
            std::function<void()> finished = std::exchange(m_finished, {});
            lock.unlock();
            const pa_sample_spec wanted{PA_SAMPLE_S16NE, std::uint32_t(sound->sampleRate),
                                        std::uint8_t(sound->channels)};
            if (!stream || !pa_sample_spec_equal(&format, &wanted)) {
                if (stream)
                    pa_simple_free(stream);
                format = wanted;
                int error = 0;
                stream = pa_simple_new(nullptr, "bench-plain", PA_STREAM_PLAYBACK, nullptr, "note", &format, nullptr,
                                       nullptr, &error);
                if (!stream) {
                    std::fprintf(stderr, "plain stream: %s\n", pa_strerror(error));
                    std::exit(1);
                }
            }
            pa_simple_flush(stream, nullptr);
            // 50 ms at a time, so that a press or a stop cuts the note soon.
            const auto chunk = static_cast<std::size_t>(sound->sampleRate / 20) * std::size_t(sound->channels);
            bool cut = false;
            for (std::size_t at = 0; at < sound->samples.size() && !cut; at += chunk) {
                const std::size_t count = std::min(chunk, sound->samples.size() - at);
                pa_simple_write(stream, sound->samples.data() + at, count * sizeof(std::int16_t), nullptr);
                std::lock_guard check(m_mutex);
                cut = m_order != order || m_quit;
            }
            if (cut) {
                pa_simple_flush(stream, nullptr);
            } else {
                pa_simple_drain(stream, nullptr);
                std::lock_guard check(m_mutex);
                if (m_order == order && finished)
                    QMetaObject::invokeMethod(&m_receiver, finished, Qt::QueuedConnection);
            }
            lock.lock();
        }
        if (stream)
            pa_simple_free(stream);
    }

    QObject m_receiver;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::shared_ptr<const Sound> m_loaded;
    std::shared_ptr<const Sound> m_next;
    std::function<void()> m_finished;
    std::uint64_t m_order = 0;
    bool m_quit = false;
    std::thread m_player;
};

// The desktop's default for the listening: a plain record stream asking
// nothing, open from start() to stop(), read and thrown away. A stop does
// not wait for the read under way: the stream closes after it.
class PlainMicrophone final : public AudioInput {
public:
    ~PlainMicrophone() override
    {
        stop();
        for (std::thread& reader : m_readers)
            reader.join();
    }

    void start(Reports, Failed) override
    {
        stop();
        m_listening = std::make_shared<std::atomic<bool>>(true);
        m_readers.emplace_back([listening = m_listening] {
            const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, 44100, 1};
            int error = 0;
            pa_simple* stream = pa_simple_new(nullptr, "bench-plain", PA_STREAM_RECORD, nullptr, "listening", &format,
                                              nullptr, nullptr, &error);
            if (!stream) {
                std::fprintf(stderr, "plain record stream: %s\n", pa_strerror(error));
                std::exit(1);
            }
            std::vector<float> block(1024);
            while (*listening && pa_simple_read(stream, block.data(), block.size() * sizeof(float), nullptr) == 0) {
            }
            pa_simple_free(stream);
        });
    }
    void stop() override
    {
        if (m_listening)
            *std::exchange(m_listening, nullptr) = false;
    }

private:
    std::shared_ptr<std::atomic<bool>> m_listening;
    std::vector<std::thread> m_readers;
};

// utime + stime of the processes, in seconds.
double cpuSeconds(const std::vector<pid_t>& pids)
{
    double ticks = 0;
    for (const pid_t pid : pids) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The fields after the command's name, which may hold spaces.
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int skipped = 3; skipped <= 13; ++skipped)
            fields >> field;
        double user = 0;
        double system = 0;
        fields >> user >> system;
        ticks += user + system;
    }
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// A message box takes the clicks meant for the screen: a session that met
// one is told, with what it said, and goes on once it is closed.
void closeAnyMessage(const std::string& side)
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box)
        return;
    std::fprintf(stderr, "%s: a message box in the way: %s\n", side.c_str(), qPrintable(box->text()));
    box->done(QMessageBox::Ok);
}

// One side of the comparison: the windows, their output and microphone.
struct Side {
    std::string name;
    AudioOutput& audio;
    AudioInput& microphone;
    std::optional<TestWindows> windows;

    bool open(bool listening)
    {
        if (!windows) {
            windows.emplace(systemClock(), audio, QStringLiteral(DATA_FOLDER));
            windows->program.microphone = &microphone;
            if (!windows->showMenu())
                return false;
        }
        windows->menu().CheckBox5->setChecked(listening);
        (windows->menu().*MenuButtonOfType[Type])->click();
        return QTest::qWaitForWindowExposed(&windows->screen());
    }
    void close() { windows->screen().close(); }
};

// A person at practice for `length`: the note, a thought, the answer, a
// pause. The server's CPU over the session, in % of a core.
double practise(Side& side, bool listening, std::chrono::milliseconds length, const std::vector<pid_t>& server)
{
    if (!side.open(listening)) {
        std::fprintf(stderr, "%s: the exercise screen did not open\n", side.name.c_str());
        std::exit(1);
    }
    TF_jouer1& screen = side.windows->screen();
    QElapsedTimer wall;
    wall.start();
    const double before = cpuSeconds(server);
    while (wall.elapsed() < length.count()) {
        QTest::qWait(between(0, 25));
        closeAnyMessage(side.name);
        click(*screen.Button1);
        QTest::qWait(between(1000, 3000));
        std::vector<QPushButton*> enabled;
        for (QPushButton* button : {screen.D, screen.A, screen.G, screen.E})
            if (button->isEnabled())
                enabled.push_back(button);
        if (!enabled.empty())
            click(*enabled[std::size_t(between(0, int(enabled.size()) - 1))]);
        QTest::qWait(between(500, 1500));
    }
    const double spent = cpuSeconds(server) - before;
    const double seconds = double(wall.elapsed()) / 1000;
    side.close();
    return 100 * spent / seconds;
}

// PulseAudio's sink "test": the latency it runs at, in ms, as pactl tells.
std::optional<double> sinkLatency()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {"list", "sinks"});
    if (!pactl.waitForFinished(5000))
        return std::nullopt;
    const QString sinks = QString::fromUtf8(pactl.readAllStandardOutput());
    const QRegularExpression latency(
        QStringLiteral("Name: test\\n(?:.*\\n)*?\\s*Latency: \\d+ usec, configured (\\d+) usec"));
    const QRegularExpressionMatch found = latency.match(sinks);
    if (!found.hasMatch())
        return std::nullopt;
    return found.captured(1).toDouble() / 1000;
}

struct Cycles {
    std::optional<int> whileSounding;
    std::optional<double> backAfter;  // seconds after the note's end
};

// A note and what the graph does meanwhile and after it. The note is
// played from the screen's button; its end is when it has played through.
Cycles cyclesOf(Side& side, bool listening, const GraphClock& desktop)
{
    Cycles cycles;
    if (!side.open(listening))
        return cycles;
    TF_jouer1& screen = side.windows->screen();
    QTest::qWait(500);
    closeAnyMessage(side.name);
    click(*screen.Button1);
    QElapsedTimer sinceEnd;
    sinceEnd.start();
    QTest::qWait(300);
    cycles.whileSounding = shortestCycle(desktop.rate, 40, 10s);
    // The shipped notes last 2 s; listening begins once the note has ended.
    QTest::qWait(int(std::max<qint64>(0, 2000 - sinceEnd.elapsed())));
    if (listening) {
        QTest::qWait(500);
        const std::optional<int> whileListening = shortestCycle(desktop.rate, 40, 10s);
        if (whileListening && (!cycles.whileSounding || *whileListening < *cycles.whileSounding))
            cycles.whileSounding = whileListening;
    }
    side.close();
    // A sink stops a moment between a cut note and the next stream: the
    // graph counts as stopped when it runs no cycle for a while.
    sinceEnd.restart();
    while (sinceEnd.elapsed() < 20'000) {
        const qint64 looked = sinceEnd.elapsed();
        const std::optional<int> now = shortestCycle(desktop.rate, 8, 2s);
        if (!now || *now >= desktop.quantum) {
            cycles.backAfter = double(looked) / 1000;
            break;
        }
    }
    return cycles;
}

std::optional<double> latencyWhileSounding(Side& side)
{
    if (!side.open(false))
        return std::nullopt;
    QTest::qWait(500);
    click(*side.windows->screen().Button1);
    QTest::qWait(500);
    const std::optional<double> latency = sinkLatency();
    QTest::qWait(1500);
    side.close();
    return latency;
}

// One row of the table whose metric is put together from `parts`.
std::string metric(std::initializer_list<std::string_view> parts)
{
    std::string joined;
    for (const std::string_view part : parts)
        joined += part;
    return joined;
}

void pause(std::chrono::milliseconds length)
{
    QTest::qWait(int(length.count()));
}

// The sessions, listening off then on, each side in its two halves.
void printCpuRows(std::array<Side, 3>& sides, const std::string& server, std::chrono::milliseconds half,
                  const std::vector<pid_t>& serverPids)
{
    for (const bool listening : {false, true}) {
        std::vector<std::vector<double>> spent(sides.size());
        for (const std::size_t index : {0, 1, 2, 2, 1, 0}) {
            pause(Settle);
            spent[index].push_back(practise(sides[index], listening, half, serverPids));
        }
        const double reference = figuresOf(spent[2]).median;
        for (std::size_t index = 0; index < sides.size(); ++index)
            printRow(metric({server, ": server CPU while practising, ", listening ? "listening on" : "listening off",
                             ", ", sides[index].name, " (% of a core)"}),
                     figuresOf(spent[index]), reference, "-", true);
    }
}

void printCycleRows(Side& side, const std::string& server, const GraphClock& desktop)
{
    for (const bool listening : {false, true}) {
        const Cycles cycles = cyclesOf(side, listening, desktop);
        const std::string what = metric({server, ": ", side.name, listening ? ", listening on" : ""});
        const double cycle = cycles.whileSounding ? *cycles.whileSounding : 0;
        printRow(metric({what, ": graph cycle while a note sounds", listening ? ", then listening" : "",
                         " (samples; default ", std::to_string(desktop.quantum), ")"}),
                 {cycle, cycle, cycle}, std::nullopt, ">= default", cycle >= desktop.quantum, 0);
        const double back = cycles.backAfter ? *cycles.backAfter : -1;
        printRow(metric({what, ": back at the default cycle or stopped after the note's end (s)"}), {back, back, back},
                 std::nullopt, "-", cycles.backAfter.has_value(), 1);
        pause(Settle);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const std::string server = argc > 1 ? argv[1] : "PulseAudio";
    const std::chrono::milliseconds half(1000 * (argc > 2 ? std::max(10, std::atoi(argv[2])) : 60) / 2);
    const std::vector<pid_t> serverPids = soundServer();
    const std::optional<GraphClock> desktop = graphDefault();

    PulseOutput chosen(KeepSpareRunning);
    PulseOutput before(KeepSpareRunning, 3s, 20ms);
    PlainOutput plain;
    PlainMicrophone plainMicrophone;
    std::array<Side, 3> sides{{
        {metric({"the program asking ", std::to_string(PulseOutput::TargetLength.count()), " ms"}),
         chosen,
         chosen.microphone(),
         {}},
        {"the program asking 20 ms (before)", before, before.microphone(), {}},
        {"desktop default (plain streams asking nothing)", plain, plainMicrophone, {}},
    }};

    printCpuRows(sides, server, half, serverPids);
    for (Side& side : sides) {
        pause(Settle);
        if (desktop) {
            printCycleRows(side, server, *desktop);
            continue;
        }
        const std::optional<double> latency = latencyWhileSounding(side);
        const double shown = latency ? *latency : -1;
        printRow(metric({server, ": ", side.name, ": sink latency while a note sounds (ms)"}), {shown, shown, shown},
                 std::nullopt, "-", latency.has_value(), 1);
    }
    return 0;
}
