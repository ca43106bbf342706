#pragma once

#include <QByteArrayView>
#include <QString>

class QTextDocument;

// Replaces the whole content of `document` with the file's text: read as RTF
// when it is RTF, as plain text otherwise. Throws Failure and leaves the
// document untouched when the file cannot be opened or read as either.
void loadRichText(const QString& fileName, QTextDocument& document);

// Reads RTF held in memory into `document`. Returns false, leaving the
// document untouched, when the bytes are not RTF that parses.
bool readRtf(QByteArrayView rtf, QTextDocument& document);
