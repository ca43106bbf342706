#pragma once

#include <QString>

#include <chrono>
#include <optional>

// A PipeWire graph's clock, read from the real server with its own tools,
// as a person would look with pw-top: every program on an output plays at
// the graph's cycle, the shortest any running stream asks for, or the
// desktop's default when none asks for shorter.
struct GraphClock {
    int rate = 0;
    // Samples a cycle.
    int quantum = 0;
};

// What the graph runs at when no stream asks for anything: its settings'
// rate and default cycle (their forced values where set), from pw-metadata.
std::optional<GraphClock> graphDefault();

// Whether the node named `name` runs; a sink that runs drives the graph.
bool nodeRuns(const QString& name);

// The shortest cycle the graph ran, in samples at `rate`, over its next
// `cycles` cycles, from the server's profiler (pw-profiler); nothing when
// the graph ran fewer within `limit`.
std::optional<int> shortestCycle(int rate, int cycles, std::chrono::milliseconds limit);
