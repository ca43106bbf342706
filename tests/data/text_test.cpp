/*
 * Checks the exercise texts both as files and as read text. Each row gives a title and three
 * phrases; one test looks at the raw bytes, and two others read the file, through the external
 * unrtf program and through the program's own loadRichText(), and look for the title and phrases
 * in the result. A file that only one of the readers understands therefore fails. These
 * comparisons go through plain(), as the phrases are written with ordinary spaces.
 */
#include "rich_text.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>

namespace {

// Each text with its title and phrases that must come back from the file
// with their accents, apostrophes and French spacing intact.
struct ExerciseText {
    const char* name;
    const char* title;
    std::array<const char*, 3> phrases;
};

void PrintTo(const ExerciseText& row, std::ostream* out)
{
    *out << row.name;
}

constexpr auto Texts = std::to_array<ExerciseText>({
    {"intro.rtf", "Principe de la méthode",
     {"la barre d’espacement", "a pour La, d pour Ré, g pour Sol, e pour Mi",
      "« Afficher couleur » montre, au-dessus du bouton, la corde de la note parmi les quatre cordes du violon"}},
    {"lare.rtf", "Deux notes : La et Ré",
     {"le Ré (D) sonne une quinte plus bas", "chantez la note à l’octave de votre voix",
      "les cinq octaves, de 1 à 5 ; quatre octaves séparent la plus grave de la plus aiguë"}},
    {"laresol.rtf", "Trois notes : La, Ré et Sol",
     {"les trois cordes graves du violon, sont accordées de quinte en quinte", "une bonne réponse sur trois en moyenne",
      "« Trois notes avec 4 octaves » : les cinq octaves, de 1 à 5"}},
    {"laresolmi.rtf", "Quatre notes : Sol, Ré, La et Mi",
     {"la corde la plus aiguë du violon", "Sol, Ré, La ou Mi ?", "trois ou quatre octaves sous la corde de Mi"}},
});

QString dataFile(const char* name)
{
    return QString::fromUtf8(DATA_FOLDER) + QString::fromUtf8(name);
}

// French spacing is written with non-breaking spaces; the phrases use plain ones.
QString plain(QString text)
{
    // QTextBlock::text() keeps non-breaking spaces, so a title such as "Deux notes : La et Ré"
    // would not match without this. The text is taken by value, so the caller's string is
    // unchanged.
    return text.replace(QChar::Nbsp, u' ').replace(QChar::ParagraphSeparator, u'\n');
}

QString readByUnrtf(const QString& fileName)
{
    QProcess unrtf;
    unrtf.start(QStringLiteral("unrtf"), {QStringLiteral("--html"), fileName});
    // A failed start, a crash or a timeout adds a failure and returns empty text, so the title and
    // phrase checks fail as well.
    if (!unrtf.waitForFinished() || unrtf.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "unrtf did not run: " << unrtf.errorString().toStdString();
        return {};
    }
    QTextDocument html;
    // Loading the HTML into a document resolves tags and entities and folds source line breaks
    // into spaces; any of these could otherwise split a phrase.
    html.setHtml(QString::fromUtf8(unrtf.readAllStandardOutput()));
    return plain(html.toPlainText());
}

class ExerciseTextFile : public ::testing::TestWithParam<ExerciseText> {};

TEST_P(ExerciseTextFile, IsWindows1252RtfWithEscapedAccents)
{
    QFile file(dataFile(GetParam().name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("{\\rtf1\\ansi\\ansicpg1252"));
    // The cast matters where char is signed: é is 0xE9 in Windows-1252, which would be -23 and
    // pass as less than 0x80.
    EXPECT_TRUE(std::ranges::all_of(bytes, [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
}

TEST_P(ExerciseTextFile, ReadsBackInFrenchThroughAnIndependentReader)
{
    const QString text = readByUnrtf(dataFile(GetParam().name));
    EXPECT_TRUE(text.contains(QString::fromUtf8(GetParam().title))) << text.toStdString();
    for (const char* phrase : GetParam().phrases)
        EXPECT_TRUE(text.contains(QString::fromUtf8(phrase))) << phrase;
}

TEST_P(ExerciseTextFile, ReadsBackThroughTheProgramsReaderWithABoldTitle)
{
    QTextDocument document;
    loadRichText(dataFile(GetParam().name), document);
    const QString text = plain(document.toPlainText());
    EXPECT_EQ(plain(document.firstBlock().text()), QString::fromUtf8(GetParam().title))
        << "the first paragraph is the title";
    QTextCursor title(document.firstBlock());
    // charFormat() describes the character before the cursor, so one step in reads the title's
    // first letter.
    title.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(title.charFormat().fontWeight(), QFont::Bold);
    for (const char* phrase : GetParam().phrases)
        EXPECT_TRUE(text.contains(QString::fromUtf8(phrase))) << phrase;
}

// A number and its unit ("440 Hz") are kept on one line, as French spacing is.
TEST(ExerciseTexts, KeepANumberAndItsUnitTogether)
{
    QTextDocument document;
    loadRichText(dataFile("intro.rtf"), document);
    const QString text = document.toRawText();  // toPlainText() would make every space plain
    EXPECT_TRUE(text.contains(QString::fromUtf8("La 440\u00a0Hz")));
    // The check above is met by one correct spot; this one rejects a plain space before the unit
    // anywhere in the text.
    EXPECT_FALSE(text.contains(QStringLiteral("440 Hz")));
}

INSTANTIATE_TEST_SUITE_P(DataFolder, ExerciseTextFile, ::testing::ValuesIn(Texts), [](const auto& info) {
    // Test names may not hold a dot, so "intro.rtf" becomes "intro".
    std::string name = info.param.name;
    return name.substr(0, name.find('.'));
});

}  // namespace
