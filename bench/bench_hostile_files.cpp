// How soon each reader refuses what is no plain file in the data folder (a
// named pipe, endless devices, a socket, a folder), and the most memory the
// process gains meanwhile. Goal: the message within 100 ms, under 50 MB more.
#include "error_report.h"
#include "picture.h"
#include "rich_text.h"
#include "sound_file.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>

namespace {

// Registers a benchmark for each pairing of a file kind with a reader's file name, then runs them
// all. makeKind puts the object on disk, and refuse times the loader picked by the name's ending,
// taking a thrown Failure as the wanted outcome. Memory is read from the process's own /proc
// entries: the peak is reset, the resident size noted, and the later peak compared with it. The
// objects must exist until the run ends, so main keeps the temporary folder alive past it.
long long statusBytes(const char* field)
{
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    // The colon stops a field from matching a longer name. "VmRSS: 5120 kB" gives 5120 * 1024 =
    // 5242880; a field that is absent gives 0.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(qsizetype(std::strlen(field)) + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

void resetPeak()
{
    // Writing 5 brings VmHWM down to the current resident size; otherwise the peak of an earlier
    // benchmark would hide this one's.
    QFile reset("/proc/self/clear_refs");
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
}

bool makeKind(const QString& path, const std::string& kind)
{
    if (kind == "folder")
        return QDir().mkdir(path);
    if (kind == "named pipe")
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == "socket") {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(),
                    std::min(std::size_t(name.size()), sizeof address.sun_path - 1));
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // bind() is what creates the socket's file, and the file stays after the descriptor is
        // closed.
        const bool bound = ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(socket);
        return bound;
    }
    // The remaining kinds are device paths, each used as the target of a symbolic link.
    return QFile::link(QString::fromStdString(kind), path);
}

constexpr std::array Kinds{"named pipe", "/dev/zero", "/dev/urandom", "socket", "folder"};
constexpr std::array Readers{"v.bmp", "ac.jpg", "lare.rtf", "a1.wav"};

void refuse(benchmark::State& state, const QString& path)
{
    QTextDocument document;
    const auto load = [&] {
        try {
            if (path.endsWith(".wav")) {
                loadSound(path);
            } else if (path.endsWith(".rtf")) {
                loadRichText(path, document);
            } else {
                loadPicture(path);
            }
            state.SkipWithError("loaded");
        } catch (const Failure&) {
        }
    };
    resetPeak();
    const long long before = statusBytes("VmRSS");
    for (auto _ : state)
        load();
    // The growth spans all iterations of the run, not one load.
    state.counters["peak growth (MB)"] = double(statusBytes("VmHWM") - before) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QTemporaryDir folder(QDir::tempPath() + "/hostile-XXXXXX");
    for (const char* kind : Kinds) {
        for (const char* reader : Readers) {
            // One folder per kind, "/dev/zero" becoming "_dev_zero", lets the file keep the
            // reader's exact name, whose ending refuse() goes by.
            const QString place = folder.filePath(QString::fromLatin1(kind).replace('/', '_').replace(' ', '_'));
            QDir().mkpath(place);
            const QString path = place + '/' + reader;
            if (!makeKind(path, kind)) {
                std::cerr << "cannot make " << kind << " at " << qPrintable(path) << '\n';
                return 1;
            }
            benchmark::RegisterBenchmark((std::string(reader) + " as " + kind).c_str(), refuse, path)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
