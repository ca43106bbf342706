/*
 * Learns the state of a PipeWire graph by running the server's command-line tools and parsing what
 * they write. The default clock and a node's state each come from one finished run, while the
 * shortest cycle is taken from a profiler left running until its log is long enough. A tool that
 * fails yields empty output, which ends as nullopt or false, and 0 stands for a value not found.
 */
#include "pipewire_graph.h"

#include "waiting.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace {

QByteArray outputOf(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Blocks for up to 10 seconds; a program that cannot start, hangs or reports an error gives an
    // empty result.
    if (!process.waitForFinished(10'000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

int setting(const QByteArray& settings, const char* key)
{
    const QRegularExpression line(QStringLiteral("key:'%1' value:'(\\d+)'").arg(QLatin1String(key)));
    const QRegularExpressionMatch found = line.match(QString::fromUtf8(settings));
    return found.hasMatch() ? found.captured(1).toInt() : 0;
}

}  // namespace

std::optional<GraphClock> graphDefault()
{
    const QByteArray settings = outputOf(QStringLiteral("pw-metadata"), {"-n", "settings", "0"});
    GraphClock clock;
    clock.rate = setting(settings, "clock.force-rate");
    // A forced value of 0 or none at all means nothing is forced, so the ordinary setting applies.
    if (clock.rate == 0)
        clock.rate = setting(settings, "clock.rate");
    clock.quantum = setting(settings, "clock.force-quantum");
    if (clock.quantum == 0)
        clock.quantum = setting(settings, "clock.quantum");
    if (clock.rate == 0 || clock.quantum == 0)
        return std::nullopt;
    return clock;
}

bool nodeRuns(const QString& name)
{
    const QJsonArray objects = QJsonDocument::fromJson(outputOf(QStringLiteral("pw-dump"), {})).array();
    return std::any_of(objects.begin(), objects.end(), [&](const QJsonValue& object) {
        const QJsonObject info = object[QLatin1String("info")].toObject();
        return info[QLatin1String("props")][QLatin1String("node.name")].toString() == name
            && info[QLatin1String("state")].toString() == QLatin1String("running");
    });
}

std::optional<int> shortestCycle(int rate, int cycles, std::chrono::milliseconds limit)
{
    // The profiler writes a line a cycle, and its plots beside it.
    QTemporaryDir folder;
    const QString log = folder.filePath(QStringLiteral("profile.log"));
    QProcess profiler;
    profiler.setWorkingDirectory(folder.path());
    profiler.setStandardOutputFile(QProcess::nullDevice());
    profiler.setStandardErrorFile(QProcess::nullDevice());
    profiler.start(QStringLiteral("pw-profiler"), {"-o", log});
    QList<QByteArray> lines;
    // Reads the whole log afresh at each call, so `lines` holds what the last call saw, and the
    // parsing below needs no file.
    const auto enough = [&] {
        QFile file(log);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        lines = file.readAll().split('\n');
        // The last line may be half written.
        lines.removeLast();
        return lines.size() >= cycles;
    };
    const bool ran = runEventsUntil(enough, limit);
    profiler.terminate();
    // Waits for the profiler to end before the folder is removed, and kills it if it ignores the
    // request for 3 seconds.
    if (!profiler.waitForFinished(3000))
        profiler.kill();
    if (!ran)
        return std::nullopt;
    // Its fourth column is the cycle the graph's clock ran, in microseconds.
    int shortest = 0;
    for (const QByteArray& line : lines) {
        const QList<QByteArray> columns = line.split('\t');
        if (columns.size() < 4)
            continue;
        // Rounded because the log's time is not exact: 21333 microseconds at 48000 is 1023.98,
        // meaning 1024. Text that is no number becomes 0 and is passed over.
        const int cycle = static_cast<int>(std::lround(columns[3].toDouble() * rate / 1e6));
        if (cycle > 0 && (shortest == 0 || cycle < shortest))
            shortest = cycle;
    }
    return shortest > 0 ? std::optional<int>(shortest) : std::nullopt;
}
