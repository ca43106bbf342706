/*
 * Checks how the paths of the data files are put together and which folder the running program
 * takes as its own. The names are compared as plain strings, without touching the disk. The folder
 * is checked for this program and then for a helper program started through a link, whose printed
 * answer is read back.
 */
#include "data_files.h"
#include "qstring_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The folder is joined as given, with no separator added, so it must bring its own; an empty
// folder gives a bare "d1.wav".
TEST(DataFileNames, AreTheFolderThenTheVariablePartThenTheEndingAndNothingElse)
{
    const QString folder = QStringLiteral("/home/Élise/Mes Données/");
    // clang-format off
    const struct {
        // One row passes the byte E9, which is é in Latin-1. Its literal is split before the 1
        // because a hexadecimal escape would take that digit too.
        QString built;
        QString expected;
    } rows[] = {
        {noteSound(folder, "a2"),                 folder + "a2.wav"},
        {noteSound(folder, ""),                   folder + ".wav"},
        {noteSound(folder, "A2"),                 folder + "A2.wav"},
        {noteSound("/d/", "\xE9" "1"),            QStringLiteral("/d/é1.wav")},
        {referenceSound(folder, "c4"),            folder + "c4.wav"},
        {exerciseFile(folder, "laresolmi.bmp"),   folder + "laresolmi.bmp"},
        {exerciseFile(folder, "intro.rtf"),       folder + "intro.rtf"},
        {colourPicture(folder, "g"),              folder + "gc.jpg"},
        {colourPicture(folder, ""),               folder + "c.jpg"},
        {staffPicture(folder, "e"),               folder + "e.jpg"},
        {staffPicture(folder, ""),                folder + ".jpg"},
        {verdictPicture(folder, true),            folder + "v.bmp"},
        {verdictPicture(folder, false),           folder + "r.bmp"},
        {noteSound("", "d1"),                     QStringLiteral("d1.wav")},
    };
    // clang-format on
    for (const auto& row : rows)
        EXPECT_EQ(row.built, row.expected);
}

TEST(ExecutableFolder, IsTheTestProgramsOwnFolderWithItsSeparator)
{
    EXPECT_EQ(executableFolder(), QString::fromUtf8(MEDIA_TESTS_FOLDER));
    EXPECT_TRUE(executableFolder().endsWith(QLatin1Char('/')));
}

TEST(ExecutableFolder, IsTheRealFolderWhenStartedThroughALinkFromElsewhere)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    // The temporary folder may itself be reached through a link, and the answer is compared with
    // the real path.
    const QString root = QDir(temporary.path()).canonicalPath();
    const QString realFolder = root + QStringLiteral("/Mes Données é/Écoutel Test");
    ASSERT_TRUE(QDir().mkpath(realFolder));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/liens")));
    const QString program = realFolder + QStringLiteral("/Programme");
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(PRINT_EXECUTABLE_FOLDER), program));
    const QString link = root + QStringLiteral("/liens/lanceur");
    ASSERT_TRUE(QFile::link(program, link));

    QProcess process;
    // Started from the root, the program cannot find the right answer in its working directory.
    process.setWorkingDirectory(QDir::rootPath());
    process.start(link, {});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()), realFolder + QLatin1Char('/'));
}
