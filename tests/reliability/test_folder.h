#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QString>

#include <unistd.h>

#include <cstddef>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime; GCC ships no header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// A WAV header and `samples` silent 16-bit samples, mono, at `rate`.
inline QByteArray shortWav(quint32 samples = 80, quint32 rate = 8000, quint16 channels = 1)
{
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2 * channels);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << channels << rate << quint32(rate * 2 * channels)
        << quint16(2 * channels) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2 * channels);
    wav.append(QByteArray(int(samples * 2 * channels), '\0'));
    return wav;
}

inline bool writeFile(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The shipped pictures and texts, and every sound the exercises can ask for
// as a short silent WAV, so that thousands of plays cost little.
inline bool copyShippedDataWithShortSounds(const QString& shipped, const QString& folder)
{
    const QDir source(shipped);
    for (const QString& name : source.entryList({"*.bmp", "*.jpg", "*.rtf"}, QDir::Files))
        if (!QFile::copy(source.filePath(name), folder + name))
            return false;
    for (char letter : QByteArray("abcdefg"))
        for (char octave : QByteArray("12345"))
            if (!writeFile(folder + letter + octave + ".wav", shortWav()))
                return false;
    return true;
}

// The memory that the process keeps: its resident size, or under
// AddressSanitizer the heap blocks in use, as the sanitizer's quarantine of
// freed blocks (up to 256 MB) and its records of where each block was
// allocated fill the resident size long after the warm-up.
inline long long keptBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    long long resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
#endif
}
