// Start-up figures under an X server with no window manager, for the program
// and for the bare reference, run in turn: the time from exec to the first
// map of the program's window, as the server notifies it; the resident memory
// two seconds later; the CPU of the program and of the sound server over the
// next ten seconds of idle window. Run it under xvfb-run and
// tests/media/with-pulse:
//   bench_startup PROGRAM REFERENCE WIDTH HEIGHT WIDGETS
#include "table.h"

#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int Runs = 5;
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

pid_t soundServer()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::ifstream pidFile(std::string(runtime ? runtime : "") + "/pulse/pid");
    pid_t pid = 0;
    if (!(pidFile >> pid)) {
        std::fprintf(stderr, "no sound server pid in $XDG_RUNTIME_DIR/pulse/pid (run under tests/media/with-pulse)\n");
        std::exit(1);
    }
    return pid;
}

class Display {
public:
    Display()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection)) {
            std::fprintf(stderr, "no X server (run under xvfb-run)\n");
            std::exit(1);
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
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

    // When the first top-level window of `pid` was mapped; nothing when it
    // took too long or the process ended.
    std::optional<Clock::time_point> waitForMap(pid_t pid)
    {
        const Clock::time_point deadline = Clock::now() + LongestStart;
        while (Clock::now() < deadline) {
            pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            poll(&descriptor, 1, 50);
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const Clock::time_point now = Clock::now();
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
                const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
                std::free(event);
                if (mapped && ownerOf(window) == pid)
                    return now;
            }
            if (waitpid(pid, nullptr, WNOHANG) == pid)
                return {};
        }
        return {};
    }

private:
    pid_t ownerOf(xcb_window_t window)
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                                   nullptr),
            &std::free);
        if (!reply || xcb_get_property_value_length(reply.get()) != 4)
            return 0;
        return static_cast<pid_t>(*static_cast<std::uint32_t*>(xcb_get_property_value(reply.get())));
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = 0;
};

struct Series {
    std::vector<double> startMs;
    std::vector<double> memoryMb;
    std::vector<double> cpuPercent;
};

void run(Display& display, pid_t server, const std::vector<std::string>& command, Series& series)
{
    std::vector<char*> arguments;
    for (const std::string& argument : command)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    const Clock::time_point started = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execv(arguments[0], arguments.data());
        _exit(127);
    }
    const std::optional<Clock::time_point> mapped = display.waitForMap(pid);
    if (!mapped) {
        std::fprintf(stderr, "%s showed no window\n", command[0].c_str());
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::exit(1);
    }
    series.startMs.push_back(std::chrono::duration<double, std::milli>(*mapped - started).count());

    std::this_thread::sleep_until(*mapped + MemoryAfter);
    series.memoryMb.push_back(static_cast<double>(residentKilobytes(pid)) / 1024);

    const double before = cpuSeconds(pid) + cpuSeconds(server);
    const Clock::time_point from = Clock::now();
    std::this_thread::sleep_for(IdleTime);
    const double used = cpuSeconds(pid) + cpuSeconds(server) - before;
    series.cpuPercent.push_back(100 * used / std::chrono::duration<double>(Clock::now() - from).count());

    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s PROGRAM REFERENCE WIDTH HEIGHT WIDGETS\n", argv[0]);
        return 2;
    }
    Display display;
    const pid_t server = soundServer();
    const std::vector<std::string> program{argv[1]};
    const std::vector<std::string> reference{argv[2], argv[3], argv[4], argv[5]};

    Series ours;
    Series bare;
    for (int i = 0; i < Runs; ++i) {
        run(display, server, program, ours);
        run(display, server, reference, bare);
    }

    const Figures start = figuresOf(ours.startMs);
    const double bareStart = figuresOf(bare.startMs).median;
    printRow("Start-up to menu mapped (ms)", start, bareStart, "<= 1.2 x", start.median <= 1.2 * bareStart, 1);
    const Figures memory = figuresOf(ours.memoryMb);
    const double bareMemory = figuresOf(bare.memoryMb).median;
    printRow("Resident memory 2 s later (MiB)", memory, bareMemory, "<= 1.25 x", memory.median <= 1.25 * bareMemory,
             1);
    const Figures cpu = figuresOf(ours.cpuPercent);
    printRow("Idle menu CPU, with sound server (% of a core)", cpu, figuresOf(bare.cpuPercent).median, "<= 0.2 %",
             cpu.median <= 0.2, 3);
    return 0;
}
