// Start-up figures under an X server with no window manager, for the program
// and for the bare reference, started in turn: the time from exec to the end
// of the first full paint of the program's window (the moment the damage the
// X server records on it once it is mapped covers the whole window), in 15 rounds with warm caches and 15 with the page cache
// dropped before each start (when we may drop it); the resident memory two
// seconds after the first paint and the CPU of the program and of the sound
// server over the next ten seconds of idle window, in the first 5 warm rounds.
// With --idle-only, only those last 5 rounds. Run it under tests/support/with-xvfb and
// tests/support/with-pulse or with-pipewire, SERVER naming the sound server:
//   bench_startup [--idle-only] SERVER PROGRAM REFERENCE WIDTH HEIGHT WIDGETS
#include "sound_server.h"
#include "table.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int Rounds = 15;
constexpr int IdleRounds = 5;
constexpr auto MemoryAfter = 2s;
constexpr auto IdleTime = 10s;
constexpr auto LongestStart = 20s;

// CPU seconds of the live threads of a process, from the scheduler's
// nanosecond counts: the clock ticks of /proc/PID/stat would measure ten
// idle seconds in steps of 0.1 %, half the goal.
double cpuSeconds(pid_t pid)
{
    double live = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream schedstat(task.path() / "schedstat");
        double nanoseconds = 0;
        if (schedstat >> nanoseconds)
            live += nanoseconds / 1e9;
    }
    return live;
}

long residentKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

double cpuSeconds(const std::vector<pid_t>& pids)
{
    double sum = 0;
    for (const pid_t pid : pids)
        sum += cpuSeconds(pid);
    return sum;
}

// Drops the page cache, so that the next start reads its libraries and
// files from the disk, as the first start after a boot does. Only root may.
bool dropPageCache()
{
    sync();
    std::ofstream control("/proc/sys/vm/drop_caches");
    return static_cast<bool>(control << "3\n" << std::flush);
}

// The pixels of a window painted so far.
class Coverage {
public:
    // Counts `area` of a window of `window`'s size; true once every pixel of
    // the window has been painted.
    bool add(const xcb_rectangle_t& area, const xcb_rectangle_t& window)
    {
        const std::size_t width = window.width;
        const std::size_t height = window.height;
        if (m_pixels.size() != width * height) {
            m_pixels.assign(width * height, false);
            m_painted = 0;
        }
        for (std::size_t y = std::size_t(std::max(0, int(area.y)));
             y < std::min(height, std::size_t(area.y + area.height)); ++y)
            for (std::size_t x = std::size_t(std::max(0, int(area.x)));
                 x < std::min(width, std::size_t(area.x + area.width)); ++x)
                if (!m_pixels[y * width + x]) {
                    m_pixels[y * width + x] = true;
                    ++m_painted;
                }
        return !m_pixels.empty() && m_painted == m_pixels.size();
    }

private:
    std::vector<bool> m_pixels;
    std::size_t m_painted = 0;
};

class Display {
public:
    Display()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection)) {
            std::fprintf(stderr, "no X server (run under tests/support/with-xvfb)\n");
            std::exit(1);
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (!damage || !damage->present) {
            std::fprintf(stderr, "the X server has no DAMAGE extension\n");
            std::exit(1);
        }
        m_damageNotify = damage->first_event + XCB_DAMAGE_NOTIFY;
        std::free(xcb_damage_query_version_reply(m_connection, xcb_damage_query_version(m_connection, 1, 1), nullptr));
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_WM_PID";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr),
            &std::free);
        m_pidAtom = atom->atom;
        xcb_flush(m_connection);
    }
    ~Display() { xcb_disconnect(m_connection); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // When a top-level window of `pid` had been painted whole once mapped:
    // every top-level window is watched from its creation, so that no paint
    // can come before the watch, and each rectangle painted is counted until
    // they cover the window. Nothing when it took too long or the process
    // ended.
    std::optional<Clock::time_point> waitForFirstFullPaint(pid_t pid)
    {
        const Clock::time_point deadline = Clock::now() + LongestStart;
        std::set<xcb_window_t> mapped;
        std::map<xcb_window_t, Coverage> painted;
        while (Clock::now() < deadline) {
            pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            poll(&descriptor, 1, 50);
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const Clock::time_point now = Clock::now();
                const std::uint8_t type = event->response_type & 0x7f;
                bool whole = false;
                if (type == XCB_CREATE_NOTIFY) {
                    watch(reinterpret_cast<xcb_create_notify_event_t*>(event)->window);
                } else if (type == XCB_MAP_NOTIFY) {
                    mapped.insert(reinterpret_cast<xcb_map_notify_event_t*>(event)->window);
                } else if (type == m_damageNotify) {
                    const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event);
                    if (mapped.contains(damage->drawable) && ownerOf(damage->drawable) == pid)
                        whole = painted[damage->drawable].add(damage->area, damage->geometry);
                }
                std::free(event);
                if (whole) {
                    forgetWatches();
                    return now;
                }
            }
            if (waitpid(pid, nullptr, WNOHANG) == pid)
                break;
        }
        forgetWatches();
        return {};
    }

private:
    void watch(xcb_window_t window)
    {
        const xcb_damage_damage_t damage = xcb_generate_id(m_connection);
        xcb_damage_create(m_connection, damage, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        m_watches[window] = damage;
        xcb_flush(m_connection);
    }

    void forgetWatches()
    {
        for (const auto& [window, damage] : m_watches)
            xcb_damage_destroy(m_connection, damage);
        m_watches.clear();
        xcb_flush(m_connection);
    }

    pid_t ownerOf(xcb_window_t window)
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr),
            &std::free);
        if (!reply || xcb_get_property_value_length(reply.get()) != 4)
            return 0;
        return static_cast<pid_t>(*static_cast<std::uint32_t*>(xcb_get_property_value(reply.get())));
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = 0;
    std::uint8_t m_damageNotify = 0;
    std::map<xcb_window_t, xcb_damage_damage_t> m_watches;
};

struct Series {
    std::vector<double> warmMs;
    std::vector<double> coldMs;
    std::vector<double> memoryMb;
    std::vector<double> cpuPercent;
};

enum class Round { Warm, Cold, Idle };

void run(Display& display, const std::vector<pid_t>& server, const std::vector<std::string>& command, Round round,
         Series& series)
{
    std::vector<char*> arguments;
    for (const std::string& argument : command)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    if (round == Round::Cold && !dropPageCache()) {
        std::fprintf(stderr, "cannot drop the page cache (root only)\n");
        std::exit(1);
    }
    const Clock::time_point started = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execv(arguments[0], arguments.data());
        _exit(127);
    }
    const std::optional<Clock::time_point> painted = display.waitForFirstFullPaint(pid);
    if (!painted) {
        std::fprintf(stderr, "%s painted no window\n", command[0].c_str());
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::exit(1);
    }
    const double startMs = std::chrono::duration<double, std::milli>(*painted - started).count();
    if (round != Round::Idle)
        (round == Round::Warm ? series.warmMs : series.coldMs).push_back(startMs);

    if (round != Round::Cold) {
        std::this_thread::sleep_until(*painted + MemoryAfter);
        series.memoryMb.push_back(static_cast<double>(residentKilobytes(pid)) / 1024);
    }
    if (round == Round::Idle) {
        const double before = cpuSeconds(pid) + cpuSeconds(server);
        const Clock::time_point from = Clock::now();
        std::this_thread::sleep_for(IdleTime);
        const double used = cpuSeconds(pid) + cpuSeconds(server) - before;
        series.cpuPercent.push_back(100 * used / std::chrono::duration<double>(Clock::now() - from).count());
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    const bool idleOnly = argc > 1 && std::strcmp(argv[1], "--idle-only") == 0;
    if (argc != 7 + int(idleOnly)) {
        std::fprintf(stderr, "usage: %s [--idle-only] SERVER PROGRAM REFERENCE WIDTH HEIGHT WIDGETS\n", argv[0]);
        return 2;
    }
    char** given = argv + 1 + int(idleOnly);
    const std::string server = given[0];
    Display display;
    const std::vector<pid_t> serverPids = soundServer();
    const std::vector<std::string> program{given[1]};
    const std::vector<std::string> reference{given[2], given[3], given[4], given[5]};

    // Each round starts both, the order alternating, so that neither always
    // follows the other's use of the caches.
    Series ours;
    Series bare;
    const auto both = [&](Round round, int index) {
        if (index % 2 == 0) {
            run(display, serverPids, program, round, ours);
            run(display, serverPids, reference, round, bare);
        } else {
            run(display, serverPids, reference, round, bare);
            run(display, serverPids, program, round, ours);
        }
    };
    for (int i = 0; i < IdleRounds; ++i)
        both(Round::Idle, i);
    if (!idleOnly) {
        for (int i = 0; i < Rounds; ++i)
            both(Round::Warm, i);
        for (int i = 0; i < Rounds; ++i)
            both(Round::Cold, i);

        const Figures warm = figuresOf(ours.warmMs);
        const double bareWarm = figuresOf(bare.warmMs).median;
        printRow("Start-up to the menu's first full paint, warm (ms)", warm, bareWarm, "<= 1.1 x",
                 warm.median <= 1.1 * bareWarm, 1);
        const Figures cold = figuresOf(ours.coldMs);
        const double bareCold = figuresOf(bare.coldMs).median;
        printRow("Start-up to the menu's first full paint, page cache dropped (ms)", cold, bareCold, "<= 1.2 x",
                 cold.median <= 1.2 * bareCold, 1);
        const Figures memory = figuresOf(ours.memoryMb);
        const double bareMemory = figuresOf(bare.memoryMb).median;
        printRow("Resident memory 2 s after the first paint (MiB)", memory, bareMemory, "<= 1.25 x",
                 memory.median <= 1.25 * bareMemory, 1);
    }
    const Figures cpu = figuresOf(ours.cpuPercent);
    printRow(server + ": idle menu CPU, program and sound server (% of a core)", cpu, figuresOf(bare.cpuPercent).median,
             "<= 0.2 %", cpu.median <= 0.2, 3);
    return 0;
}
