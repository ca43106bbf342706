#include "data_file.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr qint64 ChunkBytes = 64 * 1024;

}  // namespace

DataFile::DataFile(const QString& fileName)
{
    // Without O_NONBLOCK, opening a named pipe waits for a writer for ever.
    const int descriptor = ::open(QFile::encodeName(fileName).constData(),
                                  O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
    m_size = status.st_size;
    m_writeTime = status.st_mtim;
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

// A cut or a write shows in the time of the last write even when the size
// comes back to what it was; a rename or a removal, which leave the bytes
// alone, do not. Once this time has been looked at, the system gives the next
// write a finer one, so writes within one tick of its clock are told apart.
bool DataFile::changed() const
{
    struct stat status {};
    return m_descriptor >= 0
        && (::fstat(m_descriptor, &status) != 0 || status.st_size != m_size
            || status.st_mtim.tv_sec != m_writeTime.tv_sec || status.st_mtim.tv_nsec != m_writeTime.tv_nsec);
}

// Room for what the file claims to hold, never more than the cap: a file
// that lies about its size costs no more than one that tells the truth.
QByteArray DataFile::read(qint64 maxBytes)
{
    QByteArray bytes;
    qint64 room = std::min(std::max(m_size, ChunkBytes), maxBytes);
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
