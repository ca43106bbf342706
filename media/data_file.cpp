#include "data_file.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr qint64 ChunkBytes = 64 * 1024;

std::int64_t nanoseconds(const timespec& time)
{
    return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

FileStamp stampOf(const struct stat& status)
{
    return {static_cast<std::int64_t>(status.st_dev), static_cast<std::int64_t>(status.st_ino),
            static_cast<std::int64_t>(status.st_size), nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}

}  // namespace

bool FileStamp::settledBy(std::int64_t now) const
{
    return now - changed / 1'000'000'000 >= 2;
}

std::optional<FileStamp> stampOfName(const QString& fileName)
{
    struct stat status {};
    if (::stat(QFile::encodeName(fileName).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return stampOf(status);
}

DataFile::DataFile(const QString& fileName)
{
    // Without O_NONBLOCK, opening a named pipe waits for a writer for ever.
    const int descriptor =
        ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        m_missing = errno == ENOENT || errno == ENOTDIR;
        return;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return;
    }
    m_descriptor = descriptor;
    m_stamp = stampOf(status);
}

DataFile::~DataFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

qint64 DataFile::read(char* buffer, qint64 maxBytes) noexcept
{
    qint64 done = 0;
    while (m_descriptor >= 0 && done < maxBytes) {
        const ssize_t got = ::read(m_descriptor, buffer + done, static_cast<size_t>(maxBytes - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            m_failed = true;
        if (got <= 0)
            break;
        done += got;
    }
    if (changed())
        m_failed = true;
    return done;
}

// Once the time of the last write has been looked at, the system gives the
// next write a finer one, so writes within one tick of its clock are told
// apart while the file is open.
bool DataFile::changed() const
{
    struct stat status {};
    return m_descriptor >= 0 && (::fstat(m_descriptor, &status) != 0 || !stampOf(status).sameBytesAs(m_stamp));
}

// Room for what the file claims to hold, never more than the cap: a file
// that lies about its size costs no more than one that tells the truth.
QByteArray DataFile::read(qint64 maxBytes)
{
    QByteArray bytes;
    qint64 room = std::min(std::max(size(), ChunkBytes), maxBytes);
    for (;;) {
        const qint64 held = bytes.size();
        bytes.resize(room);
        const qint64 got = read(bytes.data() + held, room - held);
        bytes.resize(held + got);
        if (held + got < room || room == maxBytes)
            return bytes;
        room = std::min(room * 2, maxBytes);
    }
}
