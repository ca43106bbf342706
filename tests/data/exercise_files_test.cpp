/*
 * Checks that the data folder holds a loadable file for whatever an exercise can ask for. The
 * notes are not listed by hand: a search drives the practice session with made-up clocks until no
 * new note comes out, and each note found is then looked up as a sound and two pictures. The
 * helpers turn a loader's Failure into a test failure under the file's name, so one bad file does
 * not hide the next.
 */
#include "data_files.h"
#include "error_report.h"
#include "exercise_catalogue.h"
#include "picture.h"
#include "practice_session.h"
#include "rich_text.h"
#include "sound_file.h"

#include <QTextDocument>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

const QString DataFolder = QString::fromUtf8(DATA_FOLDER);

// Seconds wrap within the same minute: 61 gives "10:21:01".
ClockText clockAt(int second)
{
    char text[16];
    std::snprintf(text, sizeof text, "10:21:%02d", second % 60);
    return text;
}

// Every note that the engine can draw in `type`: its first draws at every
// tens digit, then the next draws after each reachable note, for every
// answer that the screen allows, from every second of the minute, with a
// clock read once or several times a second.
std::set<std::string> drawableNotes(std::int32_t type)
{
    std::set<std::string> found;
    std::vector<std::string> waiting;
    PracticeSession session;
    session.ExerciseType = type;
    for (int tens = 0; tens < 6; ++tens) {
        session.DrawFirstNote(clockAt(tens * 10));
        if (found.insert(session.NoteName).second)
            waiting.push_back(session.NoteName);
    }
    // `found` doubles as the record of notes already queued: a note enters `waiting` only at its
    // first insertion, so each is expanded once and the search ends when draws bring nothing new.
    while (!waiting.empty()) {
        const std::string previous = waiting.back();
        waiting.pop_back();
        for (const char answer : ExerciseInfoFor(type).AnswerButtons)
            for (int second = 0; second < 60; ++second)
                for (const int readingsPerSecond : {1, 3}) {
                    // Each draw replaces the session's note, so the starting note is put back
                    // before the next one, split as "a4" into "a" and "4".
                    session.NoteLetter = previous.substr(0, 1);
                    session.NoteOctave = previous.substr(1);
                    session.NoteName = previous;
                    int reading = 0;
                    // The integer division sets how fast the clock moves: with 3 readings a second
                    // from second 59, the first three give 59 and the fourth 00; with 1, every
                    // reading moves on a second.
                    session.DrawNextNote(std::string(1, answer), clockAt(second),
                                         [&] { return clockAt(second + reading++ / readingsPerSecond); });
                    if (found.insert(session.NoteName).second)
                        waiting.push_back(session.NoteName);
                }
    }
    return found;
}

void expectSoundDecodes(const QString& fileName)
{
    SCOPED_TRACE(fileName.toStdString());
    try {
        EXPECT_GT(loadSound(fileName).samples.size(), 44100u);
    } catch (const Failure& failure) {
        ADD_FAILURE() << failure.what();
    }
}

void expectPictureLoads(const QString& fileName)
{
    SCOPED_TRACE(fileName.toStdString());
    try {
        EXPECT_FALSE(loadPicture(fileName).isNull());
    } catch (const Failure& failure) {
        ADD_FAILURE() << failure.what();
    }
}

void expectTextLoads(const QString& fileName)
{
    SCOPED_TRACE(fileName.toStdString());
    QTextDocument document;
    try {
        loadRichText(fileName, document);
    } catch (const Failure& failure) {
        ADD_FAILURE() << failure.what();
    }
    // Checked outside the try, so a text that loads without throwing but comes out nearly empty
    // fails too; an empty document counts 1 character.
    EXPECT_GT(document.characterCount(), 200);
}

TEST(ExerciseFiles, EveryFileThatAnExerciseCanAskForLoads)
{
    std::set<std::string> allNotes;
    for (std::int32_t type = 1; type <= 10; ++type) {
        SCOPED_TRACE("exercise type " + std::to_string(type));
        const ExerciseInfo& info = ExerciseInfoFor(type);
        expectPictureLoads(exerciseFile(DataFolder, info.OpeningPicture));
        expectTextLoads(exerciseFile(DataFolder, info.OpeningText));
        // An exercise that draws no first note is checked for its opening picture and text only.
        if (!info.DrawsFirstNote)
            continue;
        for (const std::string& note : drawableNotes(type)) {
            allNotes.insert(note);
            expectSoundDecodes(noteSound(DataFolder, note));
            expectPictureLoads(colourPicture(DataFolder, note.substr(0, 1)));
            expectPictureLoads(staffPicture(DataFolder, note.substr(0, 1)));
        }
    }
    // 5 + 5 + 5 + 2 notes. Without this count, a search that reached fewer notes would check fewer
    // files and still pass.
    EXPECT_EQ(allNotes.size(), 17u) << "a1 to a5, d1 to d5, g1 to g5, e1 and e2";
    for (const bool right : {true, false})
        expectPictureLoads(verdictPicture(DataFolder, right));
}

TEST(ExerciseFiles, EveryReferenceSoundDecodes)
{
    for (const char* reference : {"c4", "d4", "e4", "f4", "g4", "a4", "b4"})
        expectSoundDecodes(referenceSound(DataFolder, reference));
}

}  // namespace
