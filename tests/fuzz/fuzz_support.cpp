#include "fuzz_support.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <cstdlib>

// The application gets only the program's name: libFuzzer reads its own
// options from the command line after this, and Qt would take some away.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt warns about every broken file it is given: millions of lines.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
            std::abort();
        }
    });
    static int qtArgc = 1;
    static char* qtArgv[] = {(*argv)[0], nullptr};
    static QGuiApplication application(qtArgc, qtArgv);
    return 0;
}

QString scratchPath(const QString& name)
{
    static const QTemporaryDir folder;
    if (!folder.isValid())
        std::abort();
    return folder.filePath(name);
}

// A new file each time: on ext4, truncating one that has data makes its
// close wait for the disk, which slows fuzzing twentyfold.
void writeInput(const QString& fileName, const std::uint8_t* data, std::size_t size)
{
    QFile::remove(fileName);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) != static_cast<qint64>(size))
        std::abort();
}

namespace {

// libFuzzer reads the counters of this section after each input, as it reads
// those of the instrumented code.
[[gnu::section("__libfuzzer_extra_counters")]] std::array<std::uint8_t, 4096> outcomes{};

}  // namespace

void noteOutcome(std::size_t outcome)
{
    ++outcomes[outcome % outcomes.size()];
}
