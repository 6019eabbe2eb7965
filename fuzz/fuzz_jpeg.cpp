// Arbitrary bytes decoded as a map sheet, under the program's own limits.
#include "citymaperror.h"
#include "fuzzcheck.h"
#include "jpegdecoder.h"
#include "sheetlimits.h"

#include <QImage>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Every pixel of a small picture, and a few rows of a large one: a gigabyte checked pixel by pixel
// would make each such input take seconds.
void checkOpaque(const QImage &picture)
{
    const int step =
        qint64(picture.width()) * picture.height() <= (1 << 20) ? 1 : qMax(1, picture.height() / 4);
    for (int y = 0; y < picture.height(); y += step) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            FUZZ_CHECK(qAlpha(line[x]) == 0xFF);
    }
    const auto *last = reinterpret_cast<const QRgb *>(picture.constScanLine(picture.height() - 1));
    FUZZ_CHECK(qAlpha(last[picture.width() - 1]) == 0xFF);
}

} // namespace

// The largest sheet accepted, progressive in four components, holds 2 GiB of coefficients beside its
// gigabyte of pixels: more than libFuzzer's default memory limit of 2 GiB, which would report such an
// input as a failure. libFuzzer reads its flags after this, so a limit given here counts unless the
// command line gives one later.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static std::vector<char *> args;
    static char rssLimit[] = "-rss_limit_mb=4096";
    static char mallocLimit[] = "-malloc_limit_mb=4096";
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, {rssLimit, mallocLimit});
    args.push_back(nullptr);
    *argc = int(args.size()) - 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QRegularExpression jpegError(QStringLiteral("^JPEG error #[0-9]+$"));
    static const QRegularExpression tooLarge(
        QStringLiteral("^Лист /fuzz/01\\.jpg слишком велик: ([0-9]+) × ([0-9]+) точек$"));
    static const QRegularExpression tooMuchWork(
        QStringLiteral("^Лист /fuzz/01\\.jpg слишком сложен: работы в [0-9]+,[0-9] раза больше, чем у "
                       "обычного листа того же размера, а допустимо в 6 раз$"));
    static const QRegularExpression outOfMemory(
        QStringLiteral("^Для листа /fuzz/01\\.jpg не хватает памяти: нужно около [0-9]+ МБ"));
    const QByteArrayView bytes(data, qsizetype(size));
    const QSize header = JpegDecoder::frameSize(bytes);
    JpegDecoder::Work work;
    QImage picture;
    try {
        picture = JpegDecoder::decode(bytes, QStringLiteral("/fuzz/01.jpg"), &work);
    } catch (const CitymapError &e) {
        if (jpegError.match(e.message()).hasMatch())
            return 0;
        // A sheet refused for its scans' work is over the work allowed; for memory, it has a size.
        if (tooMuchWork.match(e.message()).hasMatch()) {
            FUZZ_CHECK(qMax(work.foreseen, work.done) > work.allowed);
            return 0;
        }
        if (outOfMemory.match(e.message()).hasMatch()) {
            FUZZ_CHECK(header.isValid() && work.memory >= qint64(header.width()) * header.height() * 4);
            return 0;
        }
        const QRegularExpressionMatch match = tooLarge.match(e.message());
        FUZZ_CHECK(match.hasMatch());
        // A refused sheet is over the pixel limit, and the message gives the size its header says.
        const qint64 width = match.captured(1).toLongLong();
        const qint64 height = match.captured(2).toLongLong();
        FUZZ_CHECK(header.isValid() ? header == QSize(int(width), int(height))
                                    : width > 65500 || height > 65500);
        FUZZ_CHECK(width * height > SheetLimits::MaxPixels || width > 65500 || height > 65500);
        return 0;
    }
    FUZZ_CHECK(!picture.isNull());
    FUZZ_CHECK(picture.format() == QImage::Format_RGB32);
    FUZZ_CHECK(picture.size() == header);
    FUZZ_CHECK(qint64(picture.width()) * picture.height() <= SheetLimits::MaxPixels);
    // A picture came from at least one scan, and no more work went into it than was allowed.
    FUZZ_CHECK(work.done > 0);
    FUZZ_CHECK(work.done <= work.allowed);
    FUZZ_CHECK(work.foreseen <= work.allowed);
    FUZZ_CHECK(work.allowed <= SheetLimits::maxDecodingWork(qint64(10 * 16) * (picture.width() / 8 + 4) *
                                                            (picture.height() / 8 + 4)));
    checkOpaque(picture);
    // A file decoded in bands comes out as it does in one pass, to the bit.
    if (work.bands > 1) {
        JpegDecoder::Work onePassWork;
        const QImage onePass = JpegDecoder::decode(bytes, QStringLiteral("/fuzz/01.jpg"), &onePassWork,
                                                   JpegDecoder::Passes::One);
        FUZZ_CHECK(onePass == picture);
        FUZZ_CHECK(onePassWork.done == work.done);
    }
    return 0;
}
