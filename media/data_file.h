#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// Which file, and which state of it, as the system tells them: the one rule
// for "this file changed". Its bytes may differ from an earlier stamp's when
// the size or the time of the last write differs (sameBytesAs); any change
// to the file at all, a rename or a new link included, moves its change time,
// which the whole stamp compares.
struct FileStamp {
    std::int64_t device = 0;
    std::int64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t written = 0;  // time of the last write, nanoseconds since 1970
    std::int64_t changed = 0;  // time of the last change, nanoseconds since 1970

    bool operator==(const FileStamp&) const = default;
    // A cut or a write shows in the time of the last write even when the
    // size comes back to what it was; a rename or a removal, which leave the
    // bytes alone, do not.
    bool sameBytesAs(const FileStamp& earlier) const { return size == earlier.size && written == earlier.written; }
    // Whether a later change is sure to show in the stamp: one within the
    // same tick of the file system's clock may not, so a file changed in the
    // two seconds before `now` (seconds since 1970) is not settled yet.
    bool settledBy(std::int64_t now) const;
};

// The stamp of the regular file that has this name now, on a look at the
// name alone; none when there is no such file.
std::optional<FileStamp> stampOfName(const QString& fileName);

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
    // The file as it was when it was opened.
    const FileStamp& stamp() const { return m_stamp; }
    qint64 size() const { return m_stamp.size; }

    // Reads on from where the last read stopped, until the end of the file or
    // `maxBytes`. A failed read gives what came before it and sets failed(),
    // as does one after which the file has changed since it was opened.
    QByteArray read(qint64 maxBytes);
    // The same into `buffer`; returns the number of bytes read. Only plain
    // data lives in its frame, for the decoders that leave by longjmp.
    qint64 read(char* buffer, qint64 maxBytes) noexcept;
    bool failed() const { return m_failed; }
    // True when the file's bytes may no longer be the ones it had when it was
    // opened (FileStamp::sameBytesAs), for the readers that read its
    // descriptor themselves.
    bool changed() const;

private:
    int m_descriptor = -1;
    bool m_missing = false;
    bool m_failed = false;
    FileStamp m_stamp;
};
