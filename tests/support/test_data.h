#pragma once

// Data folders for the window tests: every file an exercise can ask for,
// small, each picture with a width of its own.
#include <QByteArray>
#include <QColor>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include <array>
#include <utility>

class QLabel;

// Every picture has a width of its own, so a control tells which file it shows.
// clang-format off
inline constexpr std::array<std::pair<const char*, int>, 14> Pictures{{
    {"intro.bmp",     21}, {"lare.bmp",  22}, {"laresol.bmp", 23}, {"laresolmi.bmp", 24},
    {"v.bmp",         25}, {"r.bmp",     26},
    {"ac.jpg",        31}, {"dc.jpg",    32}, {"gc.jpg",      33}, {"ec.jpg",        34},
    {"a.jpg",         41}, {"d.jpg",     42}, {"g.jpg",       43}, {"e.jpg",         44},
}};
// clang-format on

// Which of the Pictures a label shows, by its width: "-" for none, "?" for
// one of another width.
QString pictureIn(const QLabel& image);

// The exercise texts, each file holding its own name.
inline constexpr std::array<const char*, 4> Texts{"intro", "lare", "laresol", "laresolmi"};

// A WAV header and `samples` silent 16-bit samples, mono, at `rate`.
inline QByteArray shortWav(quint32 samples = 80, quint32 rate = 8000, quint16 channels = 1)
{
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2 * channels);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << channels << rate << quint32(rate * 2 * channels) << quint16(2 * channels)
        << quint16(16);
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

// Every sound the exercises and the reference notes can ask for, as a short
// silent WAV, so that thousands of plays cost little.
inline bool writeShortSounds(const QString& folder)
{
    for (char letter : QByteArray("abcdefg"))
        for (char octave : QByteArray("12345"))
            if (!writeFile(folder + letter + octave + ".wav", shortWav()))
                return false;
    return true;
}

// The short sounds, the Pictures 10 pixels high and the Texts.
inline bool fillDataFolder(const QString& folder)
{
    for (const auto& [name, width] : Pictures) {
        QImage picture(width, 10, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        if (!picture.save(folder + name))
            return false;
    }
    for (const char* name : Texts)
        if (!writeFile(folder + name + ".rtf", QByteArray("{\\rtf1\\ansi ") + name + "\\par}"))
            return false;
    return writeShortSounds(folder);
}

// The shipped pictures and texts, and the short sounds.
inline bool copyShippedDataWithShortSounds(const QString& shipped, const QString& folder)
{
    const QDir source(shipped);
    for (const QString& name : source.entryList({"*.bmp", "*.jpg", "*.rtf"}, QDir::Files))
        if (!QFile::copy(source.filePath(name), folder + name))
            return false;
    return writeShortSounds(folder);
}
