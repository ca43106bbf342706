#include "rich_text.h"

#include "data_file.h"
#include "error_report.h"
#include "rtf_reader.h"

#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <optional>

namespace {

// The texts of the exercises are a few kilobytes. Anything far larger cannot
// be one, and laying out megabytes in the text box would freeze the window.
constexpr qint64 MaxRichTextBytes = 4 * 1024 * 1024;
constexpr qsizetype MaxPlainTextBytes = 256 * 1024;

Failure cannotLoad()
{
    return Failure(QStringLiteral("Erreur au chargement de flux"));
}

// Tab, line feed, form feed and carriage return are the only control
// characters a text file holds; any other byte below space, or DEL, means the
// file is binary.
bool isText(QByteArrayView bytes)
{
    return std::ranges::none_of(bytes, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        const bool layout = byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r';
        return (byte < 0x20 && !layout) || byte == 0x7F;
    });
}

Failure cannotOpen(const QString& fileName)
{
    return Failure(QStringLiteral("Impossible d'ouvrir le fichier ") + fileName);
}

QString plainText(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    return utf8.hasError() ? fromWindows1252(bytes) : text;
}

// The whole text is parsed before this starts, so a file that fails leaves
// the document as it was. One edit block: outside of one, every insertion
// lays its paragraph out again, which makes long paragraphs quadratic.
// Loading is no edit to undo, as with QTextDocument::setPlainText.
void write(const RichText& text, QTextDocument& document)
{
    const bool undoable = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    document.clear();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (const RichTextParagraph& paragraph : text) {
        if (&paragraph == &text.front()) {
            cursor.setBlockFormat(paragraph.format);
            cursor.setBlockCharFormat(paragraph.charFormat);
        } else {
            cursor.insertBlock(paragraph.format, paragraph.charFormat);
        }
        for (const RichTextRun& run : paragraph.runs)
            cursor.insertText(run.text, run.format);
    }
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undoable);
}

}  // namespace

bool readRtf(QByteArrayView rtf, QTextDocument& document)
{
    const std::optional<RichText> text = parseRtf(rtf);
    if (!text)
        return false;
    write(*text, document);
    return true;
}

void loadRichText(const QString& fileName, QTextDocument& document)
{
    DataFile file(fileName);
    if (!file.isOpen())
        throw cannotOpen(fileName);
    if (file.size() > MaxRichTextBytes)
        throw cannotLoad();
    const QByteArray bytes = file.read(MaxRichTextBytes + 1);
    if (file.failed())
        throw cannotOpen(fileName);
    if (bytes.size() > MaxRichTextBytes)
        throw cannotLoad();
    if (readRtf(bytes, document))
        return;
    if (bytes.size() > MaxPlainTextBytes || !isText(bytes))
        throw cannotLoad();
    document.setPlainText(plainText(bytes));
}
