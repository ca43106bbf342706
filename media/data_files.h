#pragma once

#include <QString>

#include <string_view>

// The folder of the running executable as the system reports it for the
// process (links resolved), with its trailing separator. Every data file lies
// there, whatever the working directory.
QString executableFolder();

// Data file names: the data folder, then the variable part, then the fixed
// ending, by plain concatenation and nothing else.
QString noteSound(const QString& dataFolder, std::string_view noteName);            // a2.wav
QString referenceSound(const QString& dataFolder, std::string_view referenceName);  // c4.wav
QString exerciseFile(const QString& dataFolder, std::string_view fileName);         // lare.bmp, lare.rtf
QString colourPicture(const QString& dataFolder, std::string_view noteLetter);      // ac.jpg
QString staffPicture(const QString& dataFolder, std::string_view noteLetter);       // a.jpg
QString verdictPicture(const QString& dataFolder, bool right);                      // v.bmp, r.bmp
