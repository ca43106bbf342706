#pragma once

#include <QByteArray>
#include <QString>

#include <ctime>

// One data file opened for reading. Anyone may put anything in the data
// folder: only a regular file is taken, and opening never waits, so a named
// pipe, a device, a socket or a folder in place of a file is refused at once.
// What is checked is the very file opened, so one swapped after a look at its
// name cannot slip through. Every read stops at the caller's cap, whatever
// size the file claims or grows to. A file that another program writes, cuts
// short or grows while it is read gives no mix of its old and new bytes: the
// read fails.
class DataFile {
public:
    explicit DataFile(const QString& fileName);
    ~DataFile();
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    // False when the file is missing, cannot be read or is no regular file.
    bool isOpen() const { return m_descriptor >= 0; }
    // True when it was not opened because nothing has that name.
    bool isMissing() const { return m_missing; }
    int descriptor() const { return m_descriptor; }
    // The size the file had when it was opened.
    qint64 size() const { return m_size; }

    // Reads on from where the last read stopped, until the end of the file or
    // `maxBytes`. A failed read gives what came before it and sets failed(),
    // as does one after which the file has changed since it was opened.
    QByteArray read(qint64 maxBytes);
    // The same into `buffer`; returns the number of bytes read. Only plain
    // data lives in its frame, for the decoders that leave by longjmp.
    qint64 read(char* buffer, qint64 maxBytes) noexcept;
    bool failed() const { return m_failed; }
    // True when the file's size or time of last write is no longer what it was
    // when it was opened, for the readers that read its descriptor themselves.
    bool changed() const;

private:
    int m_descriptor = -1;
    bool m_missing = false;
    bool m_failed = false;
    qint64 m_size = 0;
    timespec m_writeTime{};
};
