#pragma once

#include <QByteArrayView>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <optional>
#include <vector>

struct RichTextRun {
    QString text;
    QTextCharFormat format;
};

struct RichTextParagraph {
    QTextBlockFormat format;
    QTextCharFormat charFormat;  // of the paragraph mark: sizes an empty line
    std::vector<RichTextRun> runs;
};

// Never empty: a document has at least one paragraph.
using RichText = std::vector<RichTextParagraph>;

// The text of an RTF document, or nothing when the bytes are not RTF that
// parses: no "{\rtf" at the start, unbalanced braces, truncated input, or
// groups nested deeper than MaxRtfGroupDepth.
std::optional<RichText> parseRtf(QByteArrayView rtf);

// Real documents nest a few dozen groups at most; the cap keeps hostile input
// from growing the reader's state without bound.
inline constexpr int MaxRtfGroupDepth = 1000;

// Windows-1252, the code page of RTF's \'hh escapes and of plain text files
// that are not UTF-8. The five bytes it leaves undefined map to U+0081,
// U+008D, U+008F, U+0090 and U+009D, as Windows maps them.
char16_t fromWindows1252(unsigned char byte);
QString fromWindows1252(QByteArrayView bytes);
