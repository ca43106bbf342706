/*
 * Turns RTF bytes into paragraphs of formatted runs in a single forward pass. parse() takes the
 * bytes one by one: braces push and pop a copy of the formatting state, a backslash leads to
 * readControl(), and other bytes go through byteCharacter() to character(), which sends them to
 * the text or to the font or colour table. Text gathers in one pending run and becomes a Qt format
 * when that run is flushed, so the tables have to be read before the text that refers to them. The
 * result is handed out only when the outermost group closes; failure on the way yields nothing.
 */
#include "rtf_reader.h"

#include <QColor>
#include <QHash>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// 0x80 to 0x9F, the only bytes where Windows-1252 departs from Latin-1.
constexpr std::array<char16_t, 32> windows1252High = {
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',  // 80-87
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',  // 88-8F
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',  // 90-97
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178',  // 98-9F
};

// clang-format off
enum class Word {
    // The action a control word stands for, carried out by apply(). Several words may share one:
    // cb and highlight both set Background, page and par both end a paragraph.
    Bold, Italic, Underline, UnderlineNone, Strike, Hidden, Plain,
    FontSize, Font, DefaultFont, Foreground, Background,
    ParagraphDefaults, AlignLeft, AlignCenter, AlignRight, AlignJustify,
    LeftIndent, RightIndent, FirstIndent, SpaceBefore, SpaceAfter,
    Paragraph, Symbol, Unicode, FallbackLength, Binary,
    FontTable, FontCharset, ColorTable, Red, Green, Blue, SkipGroup,
};
// clang-format on

struct ControlWord {
    // Without the backslash or the number that follows: \fs24 is looked up as "fs".
    std::string_view name;
    Word word;
    // Read for Word::Symbol rows alone; the others leave it at zero.
    char16_t symbol = 0;
};

// Sorted by name for the binary search. Words not listed are ignored and the
// text of their group is shown; the SkipGroup destinations hold no text for
// this box (tables, pictures, objects, field codes, page furniture).
// clang-format off
constexpr auto controlWords = std::to_array<ControlWord>({
    {"annotation",        Word::SkipGroup},
    {"b",                 Word::Bold},
    {"bin",               Word::Binary},
    {"blue",              Word::Blue},
    {"bullet",            Word::Symbol, u'\u2022'},
    {"cb",                Word::Background},
    {"cf",                Word::Foreground},
    {"colortbl",          Word::ColorTable},
    {"deff",              Word::DefaultFont},
    {"emdash",            Word::Symbol, u'\u2014'},
    {"endash",            Word::Symbol, u'\u2013'},
    {"f",                 Word::Font},
    {"fcharset",          Word::FontCharset},
    {"fi",                Word::FirstIndent},
    {"fldinst",           Word::SkipGroup},
    {"fonttbl",           Word::FontTable},
    {"footer",            Word::SkipGroup},
    {"footerf",           Word::SkipGroup},
    {"footerl",           Word::SkipGroup},
    {"footerr",           Word::SkipGroup},
    {"footnote",          Word::SkipGroup},
    {"fs",                Word::FontSize},
    {"green",             Word::Green},
    {"header",            Word::SkipGroup},
    {"headerf",           Word::SkipGroup},
    {"headerl",           Word::SkipGroup},
    {"headerr",           Word::SkipGroup},
    {"highlight",         Word::Background},
    {"i",                 Word::Italic},
    {"info",              Word::SkipGroup},
    {"ldblquote",         Word::Symbol, u'\u201C'},
    {"li",                Word::LeftIndent},
    {"line",              Word::Symbol, u'\u2028'},
    {"listoverridetable", Word::SkipGroup},
    {"listtable",         Word::SkipGroup},
    {"lquote",            Word::Symbol, u'\u2018'},
    {"nonshppict",        Word::SkipGroup},
    {"object",            Word::SkipGroup},
    {"page",              Word::Paragraph},
    {"par",               Word::Paragraph},
    {"pard",              Word::ParagraphDefaults},
    {"pict",              Word::SkipGroup},
    {"plain",             Word::Plain},
    {"pn",                Word::SkipGroup},
    {"qc",                Word::AlignCenter},
    {"qj",                Word::AlignJustify},
    {"ql",                Word::AlignLeft},
    {"qr",                Word::AlignRight},
    {"rdblquote",         Word::Symbol, u'\u201D'},
    {"red",               Word::Red},
    {"revtbl",            Word::SkipGroup},
    {"ri",                Word::RightIndent},
    {"rquote",            Word::Symbol, u'\u2019'},
    {"sa",                Word::SpaceAfter},
    {"sb",                Word::SpaceBefore},
    {"shp",               Word::SkipGroup},
    {"shpgrp",            Word::SkipGroup},
    {"strike",            Word::Strike},
    {"stylesheet",        Word::SkipGroup},
    {"tab",               Word::Symbol, u'\t'},
    {"tc",                Word::SkipGroup},
    {"u",                 Word::Unicode},
    {"uc",                Word::FallbackLength},
    {"ul",                Word::Underline},
    {"ulnone",            Word::UnderlineNone},
    {"v",                 Word::Hidden},
    {"xe",                Word::SkipGroup},
});
// clang-format on
static_assert(std::ranges::is_sorted(controlWords, {}, &ControlWord::name));

// The comparison is exact and case-sensitive. A binary search stops at the first name not below
// the one sought, so "fo" lands on "fonttbl"; the equality test is what turns that into null.
const ControlWord* findControlWord(std::string_view name)
{
    const auto found = std::ranges::lower_bound(controlWords, name, {}, &ControlWord::name);
    return found != controlWords.end() && found->name == name ? &*found : nullptr;
}

// The rich-text box's own limit on font sizes, 1638 points.
constexpr int MaxHalfPoints = 3276;
// 22 inches, the widest indent that word processors accept.
constexpr int MaxTwips = 31680;
// Taken when \fs comes without a number: 24 half-points are 12 points.
constexpr int DefaultHalfPoints = 24;
constexpr int SymbolCharset = 2;

// For example, an indent of 720 twips, half an inch, becomes 48 pixels.
constexpr qreal pixels(int twips)
{
    return twips / 15.0;  // 1440 twips to the inch, 96 pixels to the inch
}

// Where character() sends what it receives. Skipped groups are not a destination: m_skipping stops
// their content before it gets that far.
enum class Destination { Text, FontTable, ColorTable };

// Fonts and colours stay as table numbers here and are looked up in charFormat(), which keeps
// copying the state at each brace and comparing it at each character cheap.
struct CharProps {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    int font = -1;        // -1: the \deff font
    int halfPoints = 0;   // 0: the size of the target document
    int foreground = -1;  // colour table index, -1 for the automatic colour
    int background = -1;

    // write() relies on this to tell where a run ends; a property left out of the comparison would
    // let differently formatted text merge into one run.
    bool operator==(const CharProps&) const = default;
};

struct ParaProps {  // measures in twips
    Qt::Alignment alignment = Qt::AlignLeft;
    int leftIndent = 0;
    int rightIndent = 0;
    int firstIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
};

// With \li720 and \fi-360 the left margin is 48 pixels and the first line starts 24 pixels before
// it. The tab stop at 24, counted from that start, then falls on 24 + 24 = 48, the left margin.
QTextBlockFormat blockFormat(const ParaProps& props)
{
    QTextBlockFormat format;
    format.setAlignment(props.alignment);
    format.setLeftMargin(pixels(props.leftIndent));
    format.setRightMargin(pixels(props.rightIndent));
    format.setTextIndent(pixels(props.firstIndent));
    // A hanging indent is a tab stop of its own, as in word processors: the
    // tab after a list bullet lands on the left indent. Qt counts tab
    // positions from the start of the first line.
    if (props.firstIndent < 0)
        format.setTabPositions({QTextOption::Tab(pixels(-props.firstIndent), QTextOption::LeftTab)});
    format.setTopMargin(pixels(props.spaceBefore));
    format.setBottomMargin(pixels(props.spaceAfter));
    return format;
}

// What an opening brace copies and a closing brace discards, so a change made inside a group ends
// with it. The destination is copied too: the inner groups of a font table, one for each font,
// still write to the table.
struct GroupState {
    CharProps chars;
    ParaProps paragraph;
    Destination destination = Destination::Text;
    int fallbackLength = 1;  // \uc
};

// The symbol flag matters to byteCharacter() alone, which uses it to recognise bullets.
struct FontEntry {
    QString family;
    bool symbol = false;
};

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Returns -1 for a character that is no hexadecimal digit, which readControl() takes as a
// malformed escape.
int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One pass over the bytes into paragraphs of formatted runs. Groups are kept
// on an explicit stack, so nesting costs no call stack.
class RtfParser {
public:
    explicit RtfParser(QByteArrayView rtf)
        : m_rtf(rtf)
    {
    }

    // To be called once: success moves the paragraphs out of the parser.
    std::optional<RichText> parse();

private:
    // For this and the two readers below, false means that the input is unusable and ends the
    // whole parse.
    bool openGroup();
    void closeGroup();
    bool readControl();
    bool readControlWord();
    void apply(const ControlWord& word, std::optional<int> parameter);
    bool consumedAsFallback();
    void byteCharacter(unsigned char byte);
    void character(char16_t c);
    void commitFont();
    void commitColour();

    void write(char16_t c, const CharProps& props);
    void flushRun();
    void endParagraph();
    void finish();
    QTextCharFormat charFormat(const CharProps& props) const;
    std::optional<QColor> tableColour(int index) const;

    // Needs an open group. This holds throughout the parse, since the input has to begin with a
    // brace and parse() returns as soon as the last group is popped.
    GroupState& state() { return m_groups.back(); }
    // The group that started the skipping is on the stack itself; those opened inside it exist
    // only as a count, so both are added.
    qsizetype groupDepth() const { return qsizetype(m_groups.size()) + m_nestedInSkipped; }

    QByteArrayView m_rtf;
    qsizetype m_pos = 0;
    std::vector<GroupState> m_groups;
    bool m_skipping = false;    // inside a destination whose text is not shown
    int m_nestedInSkipped = 0;  // groups open inside it
    int m_fallbackLeft = 0;     // \uc characters still to drop after a \u

    // Belongs to the document and not to a group, so a closing brace does not restore it.
    int m_defaultFont = -1;
    QHash<int, FontEntry> m_fonts;
    int m_fontNumber = 0;
    FontEntry m_fontEntry;
    // An empty entry stands for the automatic colour and still takes up an index, which keeps the
    // later ones in step with \cf and \cb.
    std::vector<std::optional<QColor>> m_colours;
    QColor m_colour{0, 0, 0};
    // Tells an entry with no components, the automatic colour, from one that spells out black.
    bool m_colourSet = false;

    // Starts with one paragraph, so back() is valid from the first character on and the result is
    // never empty.
    RichText m_paragraphs = RichText(1);
    // Text not yet stored, all of it sharing m_runProps.
    QString m_run;
    CharProps m_runProps;
    bool m_breakPending = false;  // a \par seen, its new paragraph not yet opened
};

std::optional<RichText> RtfParser::parse()
{
    // This also guarantees that the first byte opens a group, before anything asks for state().
    // The \rtf word itself is not in the table and is passed over like other unknown words.
    if (!m_rtf.startsWith("{\\rtf"))
        return std::nullopt;
    while (m_pos < m_rtf.size()) {
        const char c = m_rtf[m_pos++];
        switch (c) {
        case '{':
            if (!openGroup())
                return std::nullopt;
            break;
        case '}':
            closeGroup();
            // The outermost group has just closed: the document is complete, and bytes after it
            // are not looked at.
            if (m_groups.empty())
                return std::move(m_paragraphs);
            break;
        case '\\':
            if (!readControl())
                return std::nullopt;
            break;
        // Bare line breaks only wrap the source. They are neither text nor counted as fallback
        // characters.
        case '\r':
        case '\n':
            break;
        default:
            if (!m_skipping && !consumedAsFallback())
                byteCharacter(static_cast<unsigned char>(c));
        }
    }
    // The bytes ran out with a group still open.
    return std::nullopt;
}

bool RtfParser::openGroup()
{
    // Tested before opening: the group number MaxRtfGroupDepth is accepted and the next one
    // refused, whether or not it lies in skipped content.
    if (groupDepth() >= MaxRtfGroupDepth)
        return false;
    m_fallbackLeft = 0;
    // Nothing in a skipped group can change the formatting, so counting it is enough and no state
    // is copied.
    if (m_skipping)
        ++m_nestedInSkipped;
    else
        m_groups.push_back(m_groups.empty() ? GroupState{} : m_groups.back());
    return true;
}

void RtfParser::closeGroup()
{
    m_fallbackLeft = 0;
    // In {\pict{x}y} the inner brace pair takes the count to 1 and back to 0, still skipping; the
    // last brace gets past this test and ends the skipping.
    if (m_nestedInSkipped > 0) {
        --m_nestedInSkipped;
        return;
    }
    m_skipping = false;
    // finish() reads the state of the outermost group, so it has to run before the pop.
    if (m_groups.size() == 1)
        finish();
    m_groups.pop_back();
}

// Starts just after the backslash and leaves m_pos after the whole control. False means that the
// input stops in the middle of it or that a hexadecimal escape is malformed.
bool RtfParser::readControl()
{
    if (m_pos >= m_rtf.size())
        return false;
    const char c = m_rtf[m_pos];
    if (isLetter(c))
        return readControlWord();
    ++m_pos;
    if (c == '\'') {
        if (m_rtf.size() - m_pos < 2)
            return false;
        const int high = hexValue(m_rtf[m_pos]);
        const int low = hexValue(m_rtf[m_pos + 1]);
        if (high < 0 || low < 0)
            return false;
        // Passed before deciding whether the character is wanted: otherwise the two digits of a
        // dropped escape would show as text. For \'e9 the byte is 14 * 16 + 9 = 233, an e with an
        // acute accent.
        m_pos += 2;
        if (!m_skipping && !consumedAsFallback())
            byteCharacter(static_cast<unsigned char>(high * 16 + low));
        return true;
    }
    if (m_skipping || consumedAsFallback())
        return true;
    switch (c) {
    // Marks a destination that a reader may ignore. The whole group is skipped here without
    // looking at the word that follows, even if the table lists it.
    case '*':
        m_skipping = true;
        break;
    case '~':
        character(u'\u00A0');
        break;
    case '-':
        character(u'\u00AD');
        break;
    case '_':
        character(u'\u2011');
        break;
    case '\\':
    case '{':
    case '}':
        character(char16_t(c));
        break;
    // A backslash at the end of a source line acts as \par. With a CR LF pair the CR ends the
    // paragraph and parse() ignores the LF, so the pair counts once.
    case '\r':
    case '\n':
        endParagraph();
        break;
    default:
        break;
    }
    return true;
}

bool RtfParser::readControlWord()
{
    const qsizetype start = m_pos;
    while (m_pos < m_rtf.size() && isLetter(m_rtf[m_pos]))
        ++m_pos;
    const std::string_view name(m_rtf.data() + start, size_t(m_pos - start));

    std::optional<int> parameter;
    // A hyphen is a sign only when a digit follows. In \b-x it is text, and stays unread here.
    const bool negative = m_pos + 1 < m_rtf.size() && m_rtf[m_pos] == '-' && isDigit(m_rtf[m_pos + 1]);
    if (negative)
        ++m_pos;
    if (m_pos < m_rtf.size() && isDigit(m_rtf[m_pos])) {
        // Clamped rather than overflowing: no meaningful parameter comes near.
        qint64 value = 0;
        // The loop goes on past the clamp so that all the digits are consumed and none shows as
        // text.
        for (; m_pos < m_rtf.size() && isDigit(m_rtf[m_pos]); ++m_pos)
            value = std::min<qint64>(value * 10 + (m_rtf[m_pos] - '0'), 1'000'000'000);
        parameter = int(negative ? -value : value);
    }
    // One space ends the word and belongs to it; a second one is text.
    if (m_pos < m_rtf.size() && m_rtf[m_pos] == ' ')
        ++m_pos;

    const ControlWord* word = findControlWord(name);
    // Handled ahead of the skipping test, because raw data is found inside skipped pictures as
    // well. Its bytes may contain braces and backslashes, which would upset the group count if
    // they were parsed.
    if (word && word->word == Word::Binary) {
        const int length = std::max(parameter.value_or(0), 0);
        // Compared with what is left instead of adding to m_pos first, so that a huge length
        // cannot carry the position past the end.
        if (length > m_rtf.size() - m_pos)
            return false;
        m_pos += length;
        return true;
    }
    // Unlisted words are tested last, so they too use up a fallback character.
    if (m_skipping || consumedAsFallback() || !word)
        return true;
    apply(*word, parameter);
    return true;
}

void RtfParser::apply(const ControlWord& word, std::optional<int> parameter)
{
    GroupState& group = state();
    // A missing number reads as 0 for values but as 1 for switches: \b and \b1 turn bold on, \b0
    // turns it off.
    const int value = parameter.value_or(0);
    const bool on = parameter.value_or(1) != 0;
    const int twips = std::clamp(value, -MaxTwips, MaxTwips);
    // clang-format off
    switch (word.word) {
    case Word::Bold:              group.chars.bold = on; break;
    case Word::Italic:            group.chars.italic = on; break;
    case Word::Underline:         group.chars.underline = on; break;
    case Word::UnderlineNone:     group.chars.underline = false; break;
    case Word::Strike:            group.chars.strike = on; break;
    case Word::Hidden:            group.chars.hidden = on; break;
    // Resets the font, size, colours and hidden flag too, not just the styles.
    case Word::Plain:             group.chars = CharProps{}; break;
    case Word::FontSize: {
        const int halfPoints = parameter.value_or(DefaultHalfPoints);
        // Zero or less falls back to the size of the target document.
        group.chars.halfPoints = halfPoints > 0 ? std::min(halfPoints, MaxHalfPoints) : 0;
        break;
    }
    // In the font table \f gives the number of the entry about to be described and starts it
    // afresh; in text it selects a font.
    case Word::Font:
        if (group.destination == Destination::FontTable) {
            m_fontNumber = value;
            m_fontEntry = {};
        } else {
            group.chars.font = value;
        }
        break;
    case Word::DefaultFont:       m_defaultFont = value; break;
    case Word::Foreground:        group.chars.foreground = value; break;
    case Word::Background:        group.chars.background = value; break;
    case Word::ParagraphDefaults: group.paragraph = ParaProps{}; break;
    case Word::AlignLeft:         group.paragraph.alignment = Qt::AlignLeft; break;
    case Word::AlignCenter:       group.paragraph.alignment = Qt::AlignHCenter; break;
    case Word::AlignRight:        group.paragraph.alignment = Qt::AlignRight; break;
    case Word::AlignJustify:      group.paragraph.alignment = Qt::AlignJustify; break;
    case Word::LeftIndent:        group.paragraph.leftIndent = twips; break;
    case Word::RightIndent:       group.paragraph.rightIndent = twips; break;
    case Word::FirstIndent:       group.paragraph.firstIndent = twips; break;
    case Word::SpaceBefore:       group.paragraph.spaceBefore = twips; break;
    case Word::SpaceAfter:        group.paragraph.spaceAfter = twips; break;
    case Word::Paragraph:         endParagraph(); break;
    case Word::Symbol:            character(word.symbol); break;
    case Word::Unicode:
        if (parameter) {
            const int code = value < 0 ? value + 65536 : value;
            if (code >= 0 && code <= 0xFFFF)
                character(char16_t(code));
            m_fallbackLeft = group.fallbackLength;
        }
        break;
    case Word::FallbackLength:    group.fallbackLength = std::max(parameter.value_or(1), 0); break;
    case Word::FontTable:         group.destination = Destination::FontTable; break;
    case Word::FontCharset:       m_fontEntry.symbol = value == SymbolCharset; break;
    case Word::ColorTable:        group.destination = Destination::ColorTable; break;
    case Word::Red:               m_colour.setRed(std::clamp(value, 0, 255)); m_colourSet = true; break;
    case Word::Green:             m_colour.setGreen(std::clamp(value, 0, 255)); m_colourSet = true; break;
    case Word::Blue:              m_colour.setBlue(std::clamp(value, 0, 255)); m_colourSet = true; break;
    // Takes effect from here to the end of the current group; closeGroup() lifts it.
    case Word::SkipGroup:         m_skipping = true; break;
    case Word::Binary:            break;
    }
    // clang-format on
}

// After \uN the next \ucN characters, escapes and control words are the
// fallback for readers without Unicode, and are dropped.
bool RtfParser::consumedAsFallback()
{
    if (m_fallbackLeft == 0)
        return false;
    // Each true answer uses up one unit, so a caller asks once for each item and then drops it.
    --m_fallbackLeft;
    return true;
}

void RtfParser::byteCharacter(unsigned char byte)
{
    // Lists written by word processors carry their bullet as \'b7 in the
    // Symbol font, whose code points are not those of any code page.
    if (byte == 0xB7 && state().destination == Destination::Text) {
        // A negative number means that no font was chosen, and the \deff font decides.
        const int font = state().chars.font >= 0 ? state().chars.font : m_defaultFont;
        if (const auto entry = m_fonts.constFind(font); entry != m_fonts.cend() && entry->symbol) {
            character(u'\u2022');
            return;
        }
    }
    character(fromWindows1252(byte));
}

void RtfParser::character(char16_t c)
{
    switch (state().destination) {
    case Destination::Text:
        if ((c >= 0x20 || c == u'\t') && !state().chars.hidden)
            write(c, state().chars);
        break;
    case Destination::FontTable:
        // A semicolon ends a font name. The characters before it are gathered one at a time,
        // whichever way they were written.
        if (c == u';')
            commitFont();
        else
            m_fontEntry.family += QChar(c);
        break;
    case Destination::ColorTable:
        // Only the separators count here; the components have already arrived through apply().
        if (c == u';')
            commitColour();
        break;
    }
}

void RtfParser::commitFont()
{
    m_fontEntry.family = m_fontEntry.family.trimmed();
    // A nameless font is not stored, so text that uses it keeps the font of the target document. A
    // number defined twice keeps its last definition.
    if (!m_fontEntry.family.isEmpty())
        m_fonts.insert(m_fontNumber, m_fontEntry);
    m_fontEntry = {};
}

// In {\colortbl;\red255\green0\blue0;} the first semicolon stores an empty entry at index 0 and
// the second stores red at index 1. \cf1 is then red and \cf0 automatic.
void RtfParser::commitColour()
{
    m_colours.push_back(m_colourSet ? std::optional(m_colour) : std::nullopt);
    // Back to black, so that a component left out of the next entry counts as 0 instead of keeping
    // its previous value.
    m_colour = QColor(0, 0, 0);
    m_colourSet = false;
}

void RtfParser::write(char16_t c, const CharProps& props)
{
    // Text has followed the last \par, so its paragraph is needed now. The pending run is empty at
    // this point, because endParagraph() flushed it into the paragraph before.
    if (m_breakPending) {
        m_paragraphs.emplace_back();
        m_breakPending = false;
    }
    // Has to come before m_runProps changes: the stored text is formatted with the properties it
    // was written under.
    if (!(props == m_runProps))
        flushRun();
    m_runProps = props;
    m_run += QChar(c);
}

void RtfParser::flushRun()
{
    if (m_run.isEmpty())
        return;
    // Goes to the last paragraph, so a flush has to precede the opening of a new one. Font and
    // colour numbers are looked up here, in the tables as read so far.
    m_paragraphs.back().runs.push_back({m_run, charFormat(m_runProps)});
    m_run.clear();
}

// A paragraph takes the paragraph properties in force at its \par. The next
// paragraph is opened only when something follows, so the \par that ends the
// last line adds no empty line.
void RtfParser::endParagraph()
{
    if (state().destination != Destination::Text)
        return;
    flushRun();
    // A break still pending means that nothing came between two \par words, which makes an empty
    // line. In a\par\par b, the second \par opens paragraph 2 and b opens paragraph 3.
    if (m_breakPending)
        m_paragraphs.emplace_back();
    m_paragraphs.back().format = blockFormat(state().paragraph);
    m_paragraphs.back().charFormat = charFormat(state().chars);
    m_breakPending = true;
}

void RtfParser::finish()
{
    flushRun();
    // The text ended with \par, whose paragraph already has its formats. Otherwise the last line
    // has no mark of its own and takes the properties in force when the outermost group closes.
    if (m_breakPending)
        return;
    m_paragraphs.back().format = blockFormat(state().paragraph);
    m_paragraphs.back().charFormat = charFormat(state().chars);
}

// Sets only what the RTF asks for. Properties left unset, such as an unknown font or an automatic
// colour, come from the target document.
QTextCharFormat RtfParser::charFormat(const CharProps& props) const
{
    QTextCharFormat format;
    if (props.bold)
        format.setFontWeight(QFont::Bold);
    if (props.italic)
        format.setFontItalic(true);
    if (props.underline)
        format.setFontUnderline(true);
    if (props.strike)
        format.setFontStrikeOut(true);
    const int font = props.font >= 0 ? props.font : m_defaultFont;
    if (const auto entry = m_fonts.constFind(font); entry != m_fonts.cend())
        format.setFontFamilies({entry->family});
    // Half-points allow sizes such as 11.5 points, written \fs23.
    if (props.halfPoints > 0)
        format.setFontPointSize(props.halfPoints / 2.0);
    if (const auto colour = tableColour(props.foreground))
        format.setForeground(*colour);
    if (const auto colour = tableColour(props.background))
        format.setBackground(*colour);
    return format;
}

std::optional<QColor> RtfParser::tableColour(int index) const
{
    // An index outside the table is treated like the automatic colour, so a wrong \cf number does
    // not make the parse fail.
    if (index < 0 || size_t(index) >= m_colours.size())
        return std::nullopt;
    return m_colours[size_t(index)];
}

}  // namespace

std::optional<RichText> parseRtf(QByteArrayView rtf)
{
    return RtfParser(rtf).parse();
}

// Byte 0x80 takes entry 0 of the table, U+20AC; 0xE9 lies outside its range and keeps its value,
// U+00E9.
char16_t fromWindows1252(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0x9F ? windows1252High[byte - 0x80] : char16_t(byte);
}

QString fromWindows1252(QByteArrayView bytes)
{
    // Left uninitialised because the transform below fills it whole: one byte gives exactly one
    // UTF-16 unit.
    QString text(bytes.size(), Qt::Uninitialized);
    std::ranges::transform(bytes, text.begin(),
                           [](char c) { return QChar(fromWindows1252(static_cast<unsigned char>(c))); });
    return text;
}
