// The CPU that a redraw costs while it waits for the seconds to change twice,
// with the program's clock source (the system clock, paced) and with the same
// clock polled flat out, side by side from the same reading: "Trois notes
// avec octave" answered "g" at a second ending in 9 draws "d" again until the
// second ending in 1.
#include "clock.h"
#include "practice_session.h"
#include "table.h"

#include <QCoreApplication>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int Runs = 3;
constexpr int ExerciseType = 6;
const AnswerLetter Answer = "g";

// The text of the system clock just after it turned to a second ending in 9.
ClockText nextNine()
{
    ClockText last = clockText().toStdString();
    for (;;) {
        std::this_thread::sleep_for(1ms);
        const ClockText now = clockText().toStdString();
        if (now != last && now.back() == '9')
            return now;
        last = now;
    }
}

struct Draw {
    double cpuPercent = 0;
    double seconds = 0;
    std::string note;
};

double threadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

Draw redraw(PracticeSession session, const ClockText& given, const ClockSource& source)
{
    const double cpuBefore = threadCpuSeconds();
    const Clock::time_point before = Clock::now();
    session.DrawNextNote(Answer, given, source);
    const double wall = std::chrono::duration<double>(Clock::now() - before).count();
    return {100 * (threadCpuSeconds() - cpuBefore) / wall, wall, session.NoteName};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::vector<double> paced;
    std::vector<double> busy;
    std::vector<double> waits;
    int differing = 0;
    for (int run = 0; run < Runs; ++run) {
        const ClockText given = nextNine();
        // The note just asked is the one this reading draws, so the redraw
        // has to wait: the draw itself tells which it is.
        PracticeSession session;
        session.ExerciseType = ExerciseType;
        session.DrawNextNote(Answer, given, [&] { return given; });

        Draw busyDraw;
        std::thread busyThread([&] { busyDraw = redraw(session, given, systemClock()); });
        const Draw pacedDraw = redraw(session, given, pacedClock(systemClock()));
        busyThread.join();

        paced.push_back(pacedDraw.cpuPercent);
        busy.push_back(busyDraw.cpuPercent);
        waits.push_back(pacedDraw.seconds);
        if (pacedDraw.note != busyDraw.note)
            ++differing;
        std::fprintf(stderr, "from %s after %s: paced %s in %.2f s at %.1f %%, busy %s in %.2f s at %.1f %%\n",
                     given.c_str(), session.NoteName.c_str(), pacedDraw.note.c_str(), pacedDraw.seconds,
                     pacedDraw.cpuPercent, busyDraw.note.c_str(), busyDraw.seconds, busyDraw.cpuPercent);
    }
    const Figures cpu = figuresOf(paced);
    printRow("Clock wait: CPU of the redraw (% of a core)", cpu, figuresOf(busy).median, "<= 10 %", cpu.max <= 10, 1);
    printRow("Clock wait: its length (s)", figuresOf(waits), {}, "-", true);
    printCountRow("Clock wait: notes unlike the busy source's in " + std::to_string(Runs), differing, "0",
                  differing == 0);
    return 0;
}
