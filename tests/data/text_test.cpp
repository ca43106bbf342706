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
#include <cstring>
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

// clang-format off
constexpr auto Texts = std::to_array<ExerciseText>({
    {"intro.rtf", "Principe de la méthode",
     {"la barre d’espacement", "« g » pour Sol, « d » pour Ré, « a » pour La, « e » pour Mi",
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
// clang-format on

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

// The one pass mark, the same words in every text. Answering "the other note"
// by habit scores nearly nine in ten in "Deux notes avec octave", where the
// next note is almost always the other one; but the habit is wrong each time
// a note comes back, so a mark that asks for a repeated note recognised
// twice is out of its reach, whatever the count.
constexpr const char* PassMark = "Le repère de réussite : sans aide affichée, au moins 19 bonnes réponses sur vos 20 "
                                 "premiers essais, dont une note revenue deux fois de suite et reconnue les deux fois.";

QString shownText(const char* name)
{
    QTextDocument document;
    loadRichText(dataFile(name), document);
    return plain(document.toPlainText());
}

TEST_P(ExerciseTextFile, GivesTheOnePassMarkAndWarnsThatTheNoteRarelyComesBack)
{
    const QString text = shownText(GetParam().name);
    EXPECT_EQ(text.count(QString::fromUtf8(PassMark)), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("revient rarement deux fois de suite")));
    for (const char* oldMark : {"presque toutes justes", "presque à chaque fois", "neuf fois sur dix", "réussissez"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(oldMark))) << oldMark;
}

// What the project's own files say besides the exercise texts (the menu entry,
// the software centre's description, the README), with their line breaks and
// indentation read as the single spaces that a desktop shows.
QString projectText(const char* name)
{
    QFile file(QString::fromUtf8(PROJECT_FOLDER) + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << name;
        return {};
    }
    return plain(QString::fromUtf8(file.readAll())).simplified();
}

// What a text says that the program or its sounds once belied: each row is a
// sentence the user must find, or one that must not come back. A file with a
// folder is the project's own; the others are exercise texts as the program
// shows them.
struct Claim {
    const char* file;
    const char* present;
    const char* absent;
};

void PrintTo(const Claim& row, std::ostream* out)
{
    *out << row.file << ": " << (row.present ? row.present : row.absent);
}

// clang-format off
constexpr auto Claims = std::to_array<Claim>({
    // The first exercise is the lowest register; the way in is said.
    {"intro.rtf", "deux notes sur trois y sont dans l’octave 1", nullptr},
    {"intro.rtf", "commencez par « Deux notes avec 3 octaves »", nullptr},
    {"lare.rtf", "deux notes sur trois dans l’octave 1", nullptr},
    // The habit's score and chance are told apart.
    {"intro.rtf", "près de neuf bonnes réponses sur dix", nullptr},
    {"laresol.rtf", "environ une sur deux, sans rien écouter", nullptr},
    {"laresol.rtf", nullptr, "vous répondez encore au hasard"},
    // Octaves 4 and 5 are both the violin.
    {"intro.rtf", "sauf entre les octaves 4 et 5, toutes deux jouées au violon", nullptr},
    // The three "avec octave" exercises play nothing high.
    {"intro.rtf", nullptr, "tantôt grave, tantôt aiguë"},
    // The keys after a click in the text, and Escape.
    {"intro.rtf", "Les touches fonctionnent aussi après un clic dans ce texte, et la touche Échap ramène au menu", nullptr},
    // The aids stay until the next note is played, not drawn.
    {"intro.rtf", "jusqu’à ce que vous jouiez la note suivante", nullptr},
    {"intro.rtf", nullptr, "jusqu’à la note suivante."},
    // The staff picture of an earlier visit stays whatever its box says.
    {"intro.rtf", "la portée même si vous avez décoché « Afficher portée »", nullptr},
    // What is recognised is the notes of the strings, played mostly by other instruments.
    {"app/desktop/ecoutel.desktop", "Comment[fr]=Reconnaître à l’oreille les notes des cordes à vide du violon", nullptr},
    {"app/desktop/org.example.ecoutel.metainfo.xml.in", "<summary>Reconnaître à l’oreille les notes des cordes", nullptr},
    // The first aid is a letter, the staff shows the open string.
    {"app/desktop/org.example.ecoutel.metainfo.xml.in",
     "la lettre de la note, une image en couleur de sa corde, la corde à vide sur la portée", "le nom de la note"},
    // A software centre would show a broken picture for a made-up address.
    {"app/desktop/org.example.ecoutel.metainfo.xml.in", nullptr, "example.org/"},
    // The exercise texts' white headings are not 4.5:1 on their grey.
    {"README.md", nullptr, "tous les textes restent lisibles, avec un contraste d’au moins 4,5 : 1"},
});
// clang-format on

class ClaimInText : public ::testing::TestWithParam<Claim> {};

TEST_P(ClaimInText, HoldsForWhatTheUserReads)
{
    const char* file = GetParam().file;
    const QString text = std::strchr(file, '/') || !std::strstr(file, ".rtf") ? projectText(file) : shownText(file);
    if (GetParam().present) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(GetParam().present))) << text.toStdString();
    }
    if (GetParam().absent) {
        EXPECT_FALSE(text.contains(QString::fromUtf8(GetParam().absent)));
    }
}

INSTANTIATE_TEST_SUITE_P(DataFolder, ClaimInText, ::testing::ValuesIn(Claims));

INSTANTIATE_TEST_SUITE_P(DataFolder, ExerciseTextFile, ::testing::ValuesIn(Texts), [](const auto& info) {
    // Test names may not hold a dot, so "intro.rtf" becomes "intro".
    std::string name = info.param.name;
    return name.substr(0, name.find('.'));
});

}  // namespace
