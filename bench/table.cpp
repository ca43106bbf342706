/*
 * Reduces a series of measurements to three figures and prints results as tab-separated rows.
 * Measured rows and count rows both go through printLine, which keeps their columns identical.
 */
#include "table.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

Figures figuresOf(std::vector<double> values)
{
    // The indexing below needs at least one value: front, back and the middle do not exist in an
    // empty vector.
    if (values.empty())
        throw std::invalid_argument("no measurement");
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // An even count has no middle element, so 1, 2, 4, 9 gives (2 + 4) / 2 = 3.
    const double median = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return {values.front(), median, values.back()};
}

namespace {

std::string formatted(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void printLine(const std::string& metric, const std::string& min, const std::string& median, const std::string& max,
               const std::string& reference, const std::string& ratio, const std::string& goal, bool met)
{
    std::printf("row\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", metric.c_str(), min.c_str(), median.c_str(), max.c_str(),
                reference.c_str(), ratio.c_str(), goal.c_str(), met ? "yes" : "NO");
    // Piped output is normally block-buffered; flushing lets a reader see each row at once.
    std::fflush(stdout);
}

}  // namespace

void printRow(const std::string& metric, const Figures& figures, std::optional<double> reference,
              const std::string& goal, bool met, int decimals)
{
    // The ratio keeps two decimals whatever `decimals` says: a median of 12 against 10 shows 1.20.
    printLine(metric, formatted(figures.min, decimals), formatted(figures.median, decimals),
              formatted(figures.max, decimals), reference ? formatted(*reference, decimals) : "-",
              reference ? formatted(figures.median / *reference, 2) : "-", goal, met);
}

void printCountRow(const std::string& metric, int count, const std::string& goal, bool met)
{
    const std::string value = std::to_string(count);
    printLine(metric, value, value, value, "-", "-", goal, met);
}
