// Opening an exercise (its whole sequence with the real data files: the
// note's sound opened, the exercise's picture and text loaded), in the real
// exercise screen, offscreen. Run it under tests/support/with-pulse: the
// opening hands the note to the sound server. Answers are bench_answer's.
#include "U_jouer1.h"
#include "U_une.h"
#include "audio_output.h"
#include "program.h"
#include "startup.h"
#include "table.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <string>

namespace {

struct Screens {
    Program program;

    Screens()
    {
        program.clock = [] { return "12:00:00"; };
        program.audio = &desktopAudio();
        program.F_jouer1();
        program.DataFolder = QStringLiteral(DATA_FOLDER);
    }

    TF_jouer1& screen() { return program.F_jouer1(); }
    void open() { program.F_une().SpeedButton2->click(); }
};

std::optional<Screens> screens;

void OpeningAnExercise(benchmark::State& state)
{
    for (auto _ : state) {
        screens->open();
        state.PauseTiming();
        screens->screen().close();
        state.ResumeTiming();
    }
}

double least(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

double most(const std::vector<double>& values)
{
    return *std::max_element(values.begin(), values.end());
}

// A fixed count: the paused work around each iteration would otherwise
// stretch the run to minutes.
BENCHMARK(OpeningAnExercise)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100)
    ->Repetitions(5)
    ->ComputeStatistics("min", least)
    ->ComputeStatistics("max", most);

// Keeps the aggregates of each benchmark for the table, besides printing
// the usual console report.
class TableReporter : public benchmark::ConsoleReporter {
public:
    // Without colours, whose closing escape would run into the rows.
    TableReporter()
        : ConsoleReporter(OO_Tabular)
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate)
                aggregates[run.run_name.function_name][run.aggregate_name] = run.GetAdjustedRealTime();
    }

    Figures figuresOf(const std::string& benchmark)
    {
        auto& values = aggregates[benchmark];
        return {values["min"], values["median"], values["max"]};
    }

private:
    std::map<std::string, std::map<std::string, double>> aggregates;
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    prepareApplication();
    benchmark::Initialize(&argc, argv);
    screens.emplace();
    showMainMenu(screens->program.F_une());

    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The console report goes through std::cout, the rows through stdout.
    std::cout.flush();

    const Figures opening = reporter.figuresOf("OpeningAnExercise");
    printRow("Opening an exercise (ms)", opening, {}, "median <= 15 ms", opening.median <= 15);
    screens.reset();
    return 0;
}
