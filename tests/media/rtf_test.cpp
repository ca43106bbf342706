/*
 * Checks the RTF reader by feeding it short hand-written inputs and comparing what lands in a
 * QTextDocument with a row of expected strings. Most inputs are a body that rtf() wraps in a
 * common header. The result is reduced to a string by text() for the characters or by describe()
 * for the formatting at a word that find() located. Later tests cover refused input, deep nesting,
 * the Windows-1252 table against iconv, and loadRichText() on files written to a temporary folder.
 * The refusal tests put known text in the document first, so that a partial change would show.
 */
#include "error_report.h"
#include "qstring_print.h"
#include "rich_text.h"
#include "rtf_reader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

// Fonts and colours that the table rows refer to; no \deff, so text without
// \f keeps the document's own font.
constexpr char Header[] =
    R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0\fswiss\fcharset0 Arial;}{\f1\froman Times New Roman;})"
    R"({\f2\fnil\fcharset2 Symbol;}})"
    R"({\colortbl ;\red255\green0\blue0;\red0\green0\blue255;\red255\green255\blue0;}
)";

// Header opens the outer group and the brace added here closes it, so a body must balance its own
// braces, apart from those inside \bin data. In a body, \cf1 is red, \cf2 blue and \cf3 yellow:
// the lone semicolon that starts the colour table is entry 0, the automatic colour.
QByteArray rtf(const char* body)
{
    return QByteArray(Header) + body + '}';
}

// The raw text is used because toPlainText() would turn a no-break space into a plain space and
// U+2028 into a newline, and rows below tell these apart. Only the separator between paragraphs is
// replaced.
QString text(const QTextDocument& document)
{
    return document.toRawText().replace(QChar::ParagraphSeparator, u'\n');
}

// Returns the first match as a selection whose position is the end of the word, so charFormat() on
// it gives the format of the word's last letter and blockFormat() that of its paragraph. A missing
// word is reported with EXPECT, since ASSERT cannot be used in a function that returns a value;
// the caller then goes on with a null cursor.
QTextCursor find(const QTextDocument& document, const char* word)
{
    const QTextCursor cursor = document.find(QString::fromUtf8(word), 0, QTextDocument::FindCaseSensitively);
    EXPECT_FALSE(cursor.isNull()) << "no " << word << " in " << text(document).toStdString();
    return cursor;
}

// Lists the traits in a fixed order, which the expected strings must follow: bold, italic,
// underline, strike, size, families, fg, bg, link. An empty string means that none of them is set.
QString describe(const QTextCharFormat& format)
{
    QStringList traits;
    if (format.fontWeight() == QFont::Bold)
        traits << "bold";
    if (format.fontItalic())
        traits << "italic";
    if (format.fontUnderline())
        traits << "underline";
    if (format.fontStrikeOut())
        traits << "strike";
    // Size, families and colours are asked for as properties, so that only what was set on the
    // text is listed and not a default the getter would return.
    if (format.hasProperty(QTextFormat::FontPointSize))
        traits << QString::number(format.fontPointSize()) + "pt";
    if (format.hasProperty(QTextFormat::FontFamilies))
        traits << format.property(QTextFormat::FontFamilies).toStringList().join(',');
    if (format.hasProperty(QTextFormat::ForegroundBrush))
        traits << "fg" + format.foreground().color().name();
    if (format.hasProperty(QTextFormat::BackgroundBrush))
        traits << "bg" + format.background().color().name();
    // The HYPERLINK row expects "underline" alone, so this trait is what would betray a field
    // turned into a clickable anchor.
    if (format.isAnchor())
        traits << "link";
    return traits.join(' ');
}

// Left alignment adds no word, so an explicit \ql and a paragraph with no alignment both give an
// empty string.
QString describe(const QTextBlockFormat& format)
{
    QStringList traits;
    if (format.alignment() & Qt::AlignHCenter)
        traits << "center";
    if (format.alignment() & Qt::AlignRight)
        traits << "right";
    if (format.alignment() & Qt::AlignJustify)
        traits << "justify";
    // A measure of zero is left out, so a margin set to 0 reads the same as one never set. The
    // values are pixels at 96 an inch, 15 twips each: \li720 gives left:48 and \fi-360 gives
    // indent:-24.
    const auto measure = [&](const char* name, qreal pixels) {
        if (pixels != 0)
            traits << name + QString::number(pixels);
    };
    measure("left:", format.leftMargin());
    measure("right:", format.rightMargin());
    measure("indent:", format.textIndent());
    measure("before:", format.topMargin());
    measure("after:", format.bottomMargin());
    for (const QTextOption::Tab& tab : format.tabPositions())
        traits << "tab:" + QString::number(tab.position);
    return traits.join(' ');
}

// An RTF body without the header, and the UTF-8 text it must give, with \n between paragraphs.
struct TextRow {
    const char* body;
    const char* text;
};

// Reads each row into a new document, so nothing carries over from one to the next. A body that
// fails to parse ends this helper, and the rows after it are not tried.
void expectTexts(std::initializer_list<TextRow> rows)
{
    for (const TextRow& row : rows) {
        SCOPED_TRACE(row.body);
        QTextDocument document;
        ASSERT_TRUE(readRtf(rtf(row.body), document));
        EXPECT_EQ(text(document), QString::fromUtf8(row.text));
    }
}

// The expected describe() string for one word of a body; an empty one means no formatting of its
// own. The same type serves character and paragraph formats.
struct FormatRow {
    const char* body;
    const char* word;
    const char* format;
};

// \fs counts half-points, so \fs21 is 10.5pt, and \fs without a number falls back to 12pt. A font
// or colour number outside its table, such as \f9 or \cf7, leaves the text without that property.
// Where two spaces follow a control word, the first only ends the word and the second is text.
TEST(RtfReader, GivesEachSpanItsCharacterFormat)
{
    // clang-format off
    const FormatRow rows[] = {
        {R"(\b gras\b0  maigre)",                                   "gras",     "bold"},
        {R"(\b gras\b0  maigre)",                                   "maigre",   ""},
        {R"({\i penche} droit)",                                    "penche",   "italic"},
        {R"({\i penche} droit)",                                    "droit",    ""},
        {R"(\ul souligne\ulnone  net)",                             "souligne", "underline"},
        {R"(\ul souligne\ulnone  net)",                             "net",      ""},
        {R"(\ul souligne\ul0  net)",                                "net",      ""},
        {R"({\strike barre} net)",                                  "barre",    "strike"},
        {R"(\b\i\ul\strike tout\plain  rien)",                      "tout",     "bold italic underline strike"},
        {R"(\b\i\ul\strike tout\plain  rien)",                      "rien",     ""},
        {R"({\fs36 grand}{\fs21 moyen}{\fs petit} normal)",         "grand",    "18pt"},
        {R"({\fs36 grand}{\fs21 moyen}{\fs petit} normal)",         "moyen",    "10.5pt"},
        {R"({\fs36 grand}{\fs21 moyen}{\fs petit} normal)",         "petit",    "12pt"},
        {R"({\fs36 grand}{\fs21 moyen}{\fs petit} normal)",         "normal",   ""},
        // Capped at the rich-text box's own limit on font sizes, 1638 points.
        {R"({\fs99999 immense})",                                   "immense",  "1638pt"},
        {R"({\f1 serif}{\f0 sans}{\f9 inconnue})",                  "serif",    "Times New Roman"},
        {R"({\f1 serif}{\f0 sans}{\f9 inconnue})",                  "sans",     "Arial"},
        {R"({\f1 serif}{\f0 sans}{\f9 inconnue})",                  "inconnue", ""},
        {R"({\cf1 rouge}{\cf0 auto}{\cf7 hors}{\cf2\highlight3 jaune})", "rouge", "fg#ff0000"},
        {R"({\cf1 rouge}{\cf0 auto}{\cf7 hors}{\cf2\highlight3 jaune})", "auto",  ""},
        {R"({\cf1 rouge}{\cf0 auto}{\cf7 hors}{\cf2\highlight3 jaune})", "hors",  ""},
        {R"({\cf1 rouge}{\cf0 auto}{\cf7 hors}{\cf2\highlight3 jaune})", "jaune", "fg#0000ff bg#ffff00"},
        {R"({\cb1 fond})",                                          "fond",     "bg#ff0000"},
        {R"({\field{\*\fldinst HYPERLINK "http://exemple.org"}{\fldrslt{\ul lien}}})", "lien", "underline"},
    };
    // clang-format on
    for (const FormatRow& row : rows) {
        // Several rows share a body and differ in the word looked up, so the trace names both.
        SCOPED_TRACE(std::string(row.body) + " / " + row.word);
        QTextDocument document;
        ASSERT_TRUE(readRtf(rtf(row.body), document));
        EXPECT_EQ(describe(find(document, row.word).charFormat()), QString::fromUtf8(row.format));
    }
}

// Paragraph settings outlive \par until \pard or the end of their group: "suite" is still centred,
// "apres" is not. When two alignments meet, as in \qc\ql, the later one wins. A negative
// first-line indent adds a tab stop at the left indent, 48 - 24 = 24 pixels from where the first
// line starts.
TEST(RtfReader, GivesEachParagraphTheFormatInForceAtItsEnd)
{
    // clang-format off
    const FormatRow rows[] = {
        {R"(\qc centre\par suite)",                      "centre",  "center"},
        {R"(\qc centre\par suite)",                      "suite",   "center"},
        {R"(\qc centre\par\pard gauche)",                "gauche",  ""},
        {R"({\qc groupe\par}apres)",                     "apres",   ""},
        {R"(\qr droite\par\qj justifie\par\qc\ql gauche)", "droite",  "right"},
        {R"(\qr droite\par\qj justifie\par\qc\ql gauche)", "justifie", "justify"},
        {R"(\qr droite\par\qj justifie\par\qc\ql gauche)", "gauche",  ""},
        {R"(\li720\ri360\fi-360\sb120\sa60 retrait)",    "retrait", "left:48 right:24 indent:-24 before:8 after:4 tab:24"},
        // Capped at 22 inches (31680 twips), the widest indent that word
        // processors accept: 2112 pixels at 96 an inch.
        {R"(\li99999999 loin)",                          "loin",    "left:2112"},
    };
    // clang-format on
    for (const FormatRow& row : rows) {
        SCOPED_TRACE(std::string(row.body) + " / " + row.word);
        QTextDocument document;
        ASSERT_TRUE(readRtf(rtf(row.body), document));
        EXPECT_EQ(describe(find(document, row.word).blockFormat()), QString::fromUtf8(row.format));
    }
}

TEST(RtfReader, DecodesEscapesUnicodeAndSymbols)
{
    // clang-format off
    expectTexts({
        {R"(caf\'e9 \'e0 \'C7a)",                               "café à Ça"},
        {R"(\'92 \'9c \'85 \'80)",                              "’ œ … €"},
        {"caf\xe9",                                             "café"},
        {R"(\u233?t\u233?)",                                    "été"},
        {R"(\uc2\u8364 EU!)",                                   "€!"},
        {R"(\uc0\u233 e)",                                      "ée"},
        {R"(\u8217\'92s)",                                      "’s"},
        {R"(\u8217\rquote s)",                                  "’s"},
        {R"({\uc3\u233 a}bc)",                                  "ébc"},
        {R"(\u-10179?\u-8704?)",                                "😀"},
        {R"(\lquote a\rquote  \ldblquote b\rdblquote  c\endash d\emdash e\bullet)", "‘a’ “b” c–d—e•"},
        {R"(a\tab b\line c)",                                   "a\tb\u2028c"},
        {R"(a\~b\-c\_d)",                                       "a\u00A0b\u00ADc\u2011d"},
        {R"(\\ \{ \})",                                         "\\ { }"},
        {"a\r\nb",                                              "ab"},
        {R"(un\par deux\par)",                                  "un\ndeux"},
        {R"(un\par\par deux)",                                  "un\n\ndeux"},
        {"un\\\ndeux",                                          "un\ndeux"},
        {R"(\v cache\v0 vu)",                                   "vu"},
    });
    // clang-format on
}

// The \pn group describes the bullet and must not show, while \pntext holds the bullet as text and
// must.
TEST(RtfReader, ShowsListParagraphsByTheirBulletText)
{
    QTextDocument document;
    ASSERT_TRUE(readRtf(rtf(R"({\*\pn\pnlvlblt\pnf2\pnindent0{\pntxtb\'B7}}\fi-360\li720 )"
                            R"({\pntext\f2\'B7\tab}un\par{\pntext\f2\'B7\tab}deux\par)"
                            R"(\pard{\pntext 1.\tab}trois\par\bullet  fin\par)"),
                        document));
    // Byte B7 is a middle dot in Windows-1252, but under \f2, whose charset is 2 (Symbol), it must
    // come out as the bullet U+2022.
    EXPECT_EQ(text(document), QString::fromUtf8("•\tun\n•\tdeux\n1.\ttrois\n• fin"));
    // The bullet's tab reaches the left indent, 24 pixels from the first line's start.
    EXPECT_EQ(describe(find(document, "deux").blockFormat()), "left:48 indent:-24 tab:24");
    // \pard came before "trois", so the indents and the tab are gone by this paragraph, although
    // it starts with a bullet character.
    EXPECT_EQ(describe(find(document, "fin").blockFormat()), "");
}

// An unknown word skips its group only when \* precedes it: \inconnu hides its text, while
// \motinconnu is ignored and "mot" is kept. The number after \bin counts raw bytes, so the braces
// and backslashes among them must not open or close groups. Of a field, only the \fldrslt part is
// shown.
TEST(RtfReader, SkipsDestinationsThatHoldNoText)
{
    // clang-format off
    expectTexts({
        {R"({\*\inconnu cache}vu)",                                      "vu"},
        {R"({\*\inconnu {\b {profond}} \bin3 }}}}vu)",                   "vu"},
        {R"({\stylesheet{\s0 Normal;}{\s1 Titre;}}vu)",                  "vu"},
        {R"({\info{\title Titre}{\author Auteur}}vu)",                   "vu"},
        {R"({\pict\pngblip 89504e47}vu)",                                "vu"},
        {"{\\pict\\bin4 {{}\\}vu",                                       "vu"},
        {R"({\object\objemb{\*\objdata 0102}{\result{\pict 00}}}vu)",    "vu"},
        {R"({\header en-tete}{\footer pied}{\footnote note}vu)",         "vu"},
        {R"({\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt lien}})",  "lien"},
        {R"({\field{\fldinst PAGE}{\fldrslt 1}})",                       "1"},
        {R"({\listtext 1.\tab}un)",                                      "1.\tun"},
        {R"({\motinconnu mot}s)",                                        "mots"},
    });
    // clang-format on
}

// Builds its own input, because the common header has no \deff. \deff1 comes before the font table
// that defines font 1, the fonts are divided by semicolons alone, and \plain returns to the
// default font rather than to none.
TEST(RtfReader, TakesTheDefaultFontAndFontTablesWithoutGroups)
{
    QTextDocument document;
    ASSERT_TRUE(
        readRtf(R"({\rtf1\deff1{\fonttbl\f0 Arial;\f1\fnil Courier New;}texte {\f0 arial}\plain  nu})", document));
    EXPECT_EQ(describe(find(document, "texte").charFormat()), "Courier New");
    EXPECT_EQ(describe(find(document, "arial").charFormat()), "Arial");
    EXPECT_EQ(describe(find(document, "nu").charFormat()), "Courier New");
}

// The rows cover a missing brace or backslash at the start, groups left open, input that stops
// inside an escape, bad hexadecimal digits, and a \bin count larger than the bytes that remain.
TEST(RtfReader, RefusesWhatDoesNotParseAndLeavesTheDocumentAlone)
{
    const QByteArray rows[] = {
        "",
        "texte",
        "{rtf1 x}",
        "{\\rtf1 ouvert",
        "{\\rtf1 {x}",
        "{\\rtf1 x\\",
        "{\\rtf1 x\\u",
        "{\\rtf1 caf\\'e",
        "{\\rtf1 caf\\'zz}",
        "{\\rtf1 \\bin99 ab}",
    };
    for (const QByteArray& row : rows) {
        SCOPED_TRACE(row.toStdString());
        QTextDocument document;
        document.setPlainText("avant");
        EXPECT_FALSE(readRtf(row, document));
        EXPECT_EQ(text(document), "avant");
    }
}

// The depth includes the outer \rtf1 group: a depth of 3 gives {\rtf1{{x}}}. It must be at least
// 1.
QByteArray nested(int depth, const char* inside = "x")
{
    return "{\\rtf1" + QByteArray(depth - 1, '{') + inside + QByteArray(depth - 1, '}') + '}';
}

TEST(RtfReader, ReadsGroupsNestedUpToTheCapAndRefusesDeeperOnes)
{
    QTextDocument document;
    ASSERT_TRUE(readRtf(nested(MaxRtfGroupDepth), document));
    EXPECT_EQ(text(document), "x");
    // One group beyond the cap refuses the whole input instead of dropping the inner text, and the
    // "x" from the first read stays.
    EXPECT_FALSE(readRtf(nested(MaxRtfGroupDepth + 1), document));
    EXPECT_FALSE(readRtf("{\\rtf1{\\*\\cache" + nested(MaxRtfGroupDepth), document));
    EXPECT_EQ(text(document), "x");
}

// The groups here are never closed, so the read must return false, and do so without exhausting
// the call stack.
TEST(RtfReader, SurvivesAMillionGroups)
{
    QTextDocument document;
    EXPECT_FALSE(readRtf("{\\rtf1" + QByteArray(1'000'000, '{'), document));

    // A million groups side by side are fine, since no more than two are open at once: the cap is
    // on nesting, not on the number of groups.
    QByteArray siblings = "{\\rtf1";
    for (int i = 0; i < 1'000'000; ++i)
        siblings += "{}";
    ASSERT_TRUE(readRtf(siblings + "fin}", document));
    EXPECT_EQ(text(document), "fin");
}

// Starts at 0x20, so control codes are not compared. UTF-16LE output has no byte order mark and
// goes straight into a char16_t, which reads correctly on a little-endian machine; byte 0x80, for
// example, gives 20AC.
TEST(Windows1252, MatchesTheSystemConverterOnEveryDefinedByte)
{
    const iconv_t converter = iconv_open("UTF-16LE", "WINDOWS-1252");
    ASSERT_NE(converter, iconv_t(-1));
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        char in = char(byte);
        char16_t out = 0;
        // iconv moves both pointers and lowers both counts as it converts, so they are set anew
        // for each byte.
        char* inPointer = &in;
        auto* outPointer = reinterpret_cast<char*>(&out);
        size_t inLeft = 1;
        size_t outLeft = sizeof out;
        if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == size_t(-1))
            continue;  // one of the five bytes the code page leaves undefined
        EXPECT_EQ(int(fromWindows1252(static_cast<unsigned char>(byte))), int(out)) << "byte " << byte;
    }
    iconv_close(converter);
}

// GoogleTest builds a new fixture for each test, hence a new document and folder, but the rows
// within one test share them.
class LoadRichText : public ::testing::Test {
protected:
    // A known text to start from: a failed load must leave it, a successful one must replace it.
    void SetUp() override { m_document.setPlainText("avant"); }

    // The file is flushed and closed when the QFile goes out of scope, so it is complete by the
    // time the caller opens the path. Opening it for writing empties it first, which lets rows
    // reuse one name.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Turns the outcome into a string that a test can compare. Only Failure is caught; another
    // exception would reach GoogleTest and fail the test.
    QString failureOf(const QString& path)
    {
        try {
            loadRichText(path, m_document);
        } catch (const Failure& failure) {
            return failure.message();
        }
        // Matches no expected message, so a load that wrongly succeeds fails the comparison and
        // says why.
        return "no failure";
    }

    // Deletes the folder and the files in it when the fixture is destroyed.
    QTemporaryDir m_folder;
    QTextDocument m_document;
};

TEST_F(LoadRichText, ReadsAnRtfFileWithItsFormatting)
{
    loadRichText(write("lare.rtf", R"({\rtf1\ansi{\b Gras} normal\par})"), m_document);
    EXPECT_EQ(text(m_document), "Gras normal");
    EXPECT_EQ(describe(find(m_document, "Gras").charFormat()), "bold");
}

// All rows go into a file named .rtf, so it is the content that decides. Valid UTF-8 is read as
// such, without its byte order mark; other bytes are read as Windows-1252, where 92 is a curly
// apostrophe. RTF that does not parse is shown as its own source, and an empty file empties the
// document.
TEST_F(LoadRichText, ShowsAnythingElseAsPlainText)
{
    // clang-format off
    const struct {
        QByteArray bytes;
        const char* text;
    } rows[] = {
        {"R\xc3\xa9 \xc3\xa9t\xc3\xa9\nligne",  "Ré été\nligne"},
        {"\xef\xbb\xbf" "bom",                  "bom"},
        {"R\xe9 \x92" "a\x80",                   "Ré ’a€"},
        {"a\tb\r\nc",                            "a\tb\nc"},
        {"{\\rtf1 {\\b tronqu\\'e9}",            "{\\rtf1 {\\b tronqu\\'e9}"},
        {"",                                     ""},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        loadRichText(write("texte.rtf", row.bytes), m_document);
        EXPECT_EQ(text(m_document), QString::fromUtf8(row.text));
    }
}

// The first load leaves a centred, bold, 20-point Arial title; the second goes into the same
// document and must inherit none of it.
TEST_F(LoadRichText, DropsTheFormattingAndKeepsTheDocumentFontForPlainText)
{
    loadRichText(write("a.rtf", R"({\rtf1{\fonttbl{\f0 Arial;}}\deff0\qc\b\fs40 Titre})"), m_document);
    loadRichText(write("b.txt", "simple"), m_document);
    const QTextCursor word = find(m_document, "simple");
    EXPECT_EQ(describe(word.charFormat()), "");
    EXPECT_EQ(describe(word.blockFormat()), "");
}

// The lengths 5 and 8 are given because a QByteArray made from a plain string would stop at the
// zero byte. The last two rows are sizes: plain text of 262145 bytes, one over 256 KiB, and RTF
// just over 4 MiB.
TEST_F(LoadRichText, KeepsThePreviousTextWhenTheFileIsBinaryOrFarTooLarge)
{
    const QByteArray rows[] = {
        QByteArray("ab\0cd", 5),
        "x\x01y",
        "x\x7fy",
        QByteArray("{\\rtf1 \0", 8),
        QByteArray(256 * 1024 + 1, 'a'),
        "{\\rtf1 " + QByteArray(4 * 1024 * 1024, 'a') + "}",
    };
    for (const QByteArray& row : rows) {
        // The rows are unprintable or very long, so the trace shows the first 16 bytes in
        // hexadecimal and the size.
        SCOPED_TRACE(row.left(16).toHex().toStdString() + " ... " + std::to_string(row.size()) + " bytes");
        EXPECT_EQ(failureOf(write("binaire.rtf", row)), "Erreur au chargement de flux");
        EXPECT_EQ(text(m_document), "avant");
    }
}

TEST_F(LoadRichText, ReportsAFileThatCannotBeOpened)
{
    // The second path is the temporary folder itself: it exists, but a folder cannot be opened as
    // a file and gives the same message.
    for (const QString& path : {m_folder.filePath("absent.rtf"), m_folder.path()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(failureOf(path), "Impossible d'ouvrir le fichier " + path);
        EXPECT_EQ(text(m_document), "avant");
    }
}

}  // namespace
