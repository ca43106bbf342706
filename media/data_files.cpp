/*
 * Builds the paths of the program's data files by joining a folder, a variable name and a fixed
 * ending. No separator is added in between, so the folder passed in must already end with one, as
 * the executable's folder does here.
 */
#include "data_files.h"

#include <QCoreApplication>

namespace {

QString singleByte(std::string_view text)
{
    // The length is passed because a string_view need not end in a null byte; Latin-1 turns each
    // byte into exactly one character.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString executableFolder()
{
    // applicationDirPath() follows /proc/self/exe, so a launch through a
    // link or from another working directory still finds the real folder.
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

QString noteSound(const QString& dataFolder, std::string_view noteName)
{
    return dataFolder + singleByte(noteName) + QStringLiteral(".wav");
}

QString referenceSound(const QString& dataFolder, std::string_view referenceName)
{
    return dataFolder + singleByte(referenceName) + QStringLiteral(".wav");
}

QString exerciseFile(const QString& dataFolder, std::string_view fileName)
{
    return dataFolder + singleByte(fileName);
}

QString colourPicture(const QString& dataFolder, std::string_view noteLetter)
{
    // The added "c" keeps this apart from the staff picture of the same letter.
    return dataFolder + singleByte(noteLetter) + QStringLiteral("c.jpg");
}

QString staffPicture(const QString& dataFolder, std::string_view noteLetter)
{
    return dataFolder + singleByte(noteLetter) + QStringLiteral(".jpg");
}

QString verdictPicture(const QString& dataFolder, bool right)
{
    return dataFolder + (right ? QStringLiteral("v.bmp") : QStringLiteral("r.bmp"));
}
