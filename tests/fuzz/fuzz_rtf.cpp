#include "fuzz_support.h"
#include "rich_text.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QTextDocument document;
    document.setPlainText(QStringLiteral("avant"));
    if (readRtf(QByteArrayView(data, static_cast<qsizetype>(size)), document)) {
        // The exercise screen lays the text out next: sizes and indents taken
        // from the file must not upset that either.
        document.setTextWidth(400);
        document.documentLayout()->documentSize();
    } else if (document.toPlainText() != QStringLiteral("avant")) {
        std::abort();
    }
    return 0;
}
