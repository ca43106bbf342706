#pragma once

#include <optional>
#include <string>
#include <vector>

// The least, middle and greatest of a series of measurements.
struct Figures {
    double min = 0;
    double median = 0;
    double max = 0;
};

// Throws std::invalid_argument for an empty series.
Figures figuresOf(std::vector<double> values);

// One line of scripts/bench's table, tab-separated after the word "row" so
// that the script can pick it out of everything else a program prints:
// metric, min, median, max, reference median, ratio, goal, met. The ratio is
// median over reference median; without a reference both show "-".
void printRow(const std::string& metric, const Figures& figures, std::optional<double> reference,
              const std::string& goal, bool met, int decimals = 2);

// A row that is a count, such as plays without sound.
void printCountRow(const std::string& metric, int count, const std::string& goal, bool met);
