#include "error_report.h"
#include "fuzz_support.h"
#include "rich_text.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString fileName = scratchPath(QStringLiteral("texte.rtf"));
    writeInput(fileName, data, size);
    QTextDocument document;
    document.setPlainText(QStringLiteral("avant"));
    try {
        loadRichText(fileName, document);
    } catch (const Failure&) {
        if (document.toPlainText() != QStringLiteral("avant"))
            std::abort();
        return 0;
    }
    // The exercise screen lays the text out next: sizes and indents taken
    // from the file must not upset that either.
    document.setTextWidth(400);
    document.documentLayout()->documentSize();
    return 0;
}
