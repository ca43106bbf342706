#include "error_report.h"
#include "fuzz_support.h"
#include "picture.h"

#include <QHash>

#include <bit>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString fileName = scratchPath(QStringLiteral(PICTURE_NAME));
    writeInput(fileName, data, size);
    try {
        // Read twice: pixels the file does not give must not come from
        // leftover memory, which differs from one read to the next. Compared
        // as colours: QImage's own comparison looks up palette indices past
        // the end of a short palette.
        const QImage image = loadPicture(fileName);
        if (image.isNull()
            || loadPicture(fileName).convertToFormat(QImage::Format_ARGB32)
                   != image.convertToFormat(QImage::Format_ARGB32))
            std::abort();
        noteOutcome(qHashMulti(0, image.format(), std::bit_width(unsigned(image.width())),
                               std::bit_width(unsigned(image.height()))));
    } catch (const Failure& failure) {
        noteOutcome(qHash(failure.message()));
    }
    return 0;
}
