/*
 * Runs the aubiopitch command on one WAV file and turns each line it prints into a frame. The call
 * blocks until the process ends; a failure gives an empty track, and `error` is written only then.
 */
#include "aubio_pitch.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace {

constexpr int AubioWaitMilliseconds = 30000;

}  // namespace

std::vector<AubioFrame> aubioPitchTrack(const std::string& path, std::string& error)
{
    QProcess aubio;
    // The arguments go as a list, without a shell, so a path with spaces stays one argument.
    aubio.start(QStringLiteral("aubiopitch"),
                {"-p", "yinfft", "-u", "midi", "-B", QString::number(AubioBufferSize), "-H",
                 QString::number(AubioHopSize), "-i", QString::fromStdString(path)});
    if (!aubio.waitForStarted()) {
        error = "aubiopitch cannot be started (Debian package aubio-tools)";
        return {};
    }
    if (!aubio.waitForFinished(AubioWaitMilliseconds)) {
        error = "aubiopitch did not finish within 30 s";
        // kill() does not wait, so the second wait lets the process end before `aubio` is
        // destroyed.
        aubio.kill();
        aubio.waitForFinished();
        return {};
    }
    if (aubio.exitStatus() != QProcess::NormalExit || aubio.exitCode() != 0) {
        error = "aubiopitch failed: " + aubio.readAllStandardError().toStdString();
        return {};
    }
    std::vector<AubioFrame> track;
    for (const QString& line : QString::fromUtf8(aubio.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
        // Both flags stay false unless the line has exactly two fields, so a wrong field count and
        // an unreadable number meet the same error below.
        bool timeRead = false, pitchRead = false;
        if (fields.size() == 2)
            track.push_back({fields[0].toDouble(&timeRead), fields[1].toDouble(&pitchRead)});
        if (!timeRead || !pitchRead) {
            error = "aubiopitch printed an unexpected line: " + line.toStdString();
            return {};
        }
    }
    return track;
}
