// Arbitrary bytes decoded as a map sheet.
#include "citymaperror.h"
#include "fuzzcheck.h"
#include "jpegdecoder.h"

#include <QImage>
#include <QImageReader>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A megabyte of pixels: more than every seed needs, and it keeps each input quick while taking
    // the refusal path often.
    QImageReader::setAllocationLimit(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QImage picture;
    try {
        picture = JpegDecoder::decode(QByteArrayView(data, qsizetype(size)));
    } catch (const CitymapError &e) {
        static const QRegularExpression message(QStringLiteral("^JPEG error #[0-9]+$"));
        FUZZ_CHECK(message.match(e.message()).hasMatch());
        return 0;
    }
    FUZZ_CHECK(!picture.isNull());
    FUZZ_CHECK(picture.format() == QImage::Format_RGB32);
    FUZZ_CHECK(qint64(picture.width()) * picture.height() * 4 <= 1 << 20);
    for (int y = 0; y < picture.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            FUZZ_CHECK(qAlpha(line[x]) == 0xFF);
    }
    return 0;
}
