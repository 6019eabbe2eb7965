#include "jpegdecoder.h"

#include "citymaperror.h"
#include "jpegbands.h"
#include "jpegsupport.h"
#include "sheetlimits.h"

#include <QLocale>

#include <csetjmp>
#include <limits>

#include <jpeglib.h>

#include <jerror.h>

namespace {

// Everything libjpeg touches lives here, outside the frame that calls setjmp(), so nothing in that
// frame changes between setjmp() and the jump back.
struct Decompression
{
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    JpegCost::Meter meter;
    JpegDecoder::Work work;
    qint64 budget = 0;
    qint64 baselineWork = 0;
};

// Lets libjpeg's memory source see up to `limit` bytes of the data once the header is read, unless
// it has already run out and is feeding its own end marker.
void extendSource(j_decompress_ptr cinfo, const unsigned char *bytes, unsigned long shown,
                  unsigned long limit)
{
    jpeg_source_mgr *src = cinfo->src;
    const unsigned char *end = bytes + shown;
    if (limit <= shown || src->next_input_byte < bytes || src->next_input_byte > end ||
        src->next_input_byte + src->bytes_in_buffer != end)
        return;
    src->bytes_in_buffer = size_t(bytes + limit - src->next_input_byte);
}

// Only trivially destructible objects live in this frame, since libjpeg's errors longjmp into it. With no
// `picture` only the header is read, into d->cinfo.
bool decompress(Decompression *d, const unsigned char *bytes, unsigned long size, QImage *picture,
                JpegPixels::PageFiller *filler, JpegDecoder::Passes passes)
{
    j_decompress_ptr cinfo = &d->cinfo;
    const auto refuse = [cinfo](JpegCost::Refusal why) {
        JpegErrorManager::refuse(reinterpret_cast<j_common_ptr>(cinfo), why);
    };
    d->errors.install(cinfo);
    if (setjmp(d->errors.jump)) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    jpeg_create_decompress(cinfo);
    d->meter.install(cinfo);
    const unsigned long shown = static_cast<unsigned long>(qMin<quint64>(size, SheetLimits::HeaderBytes));
    jpeg_mem_src(cinfo, bytes, shown);
    jpeg_read_header(cinfo, TRUE);
    if (!picture) {
        jpeg_destroy_decompress(cinfo);
        return true;
    }
    const qint64 pixels = qint64(cinfo->image_width) * cinfo->image_height;
    if (pixels > SheetLimits::MaxPixels)
        refuse(JpegCost::Refusal::Size);
    d->work.memory = JpegCost::decodeBytes(cinfo);
    if (d->work.memory > d->budget)
        refuse(JpegCost::Refusal::Memory);
    // Of the file, no more is looked at than a sheet of this size can need.
    const quint64 looked = qMin<quint64>(size, SheetLimits::maxFileBytes(pixels));
    extendSource(cinfo, bytes, shown, static_cast<unsigned long>(looked));
    d->work.allowed = d->meter.allowed = JpegCost::allowedWork(cinfo);
    d->baselineWork = JpegCost::baselineWork(cinfo);
    d->work.foreseen = JpegCost::foreseenWork(cinfo, bytes, size_t(looked));
    if (d->work.foreseen > d->work.allowed)
        refuse(JpegCost::Refusal::Work);

    if (passes == JpegDecoder::Passes::Bands &&
        JpegBands::decode(cinfo, bytes, size_t(looked), picture, &d->work.bands)) {
        d->meter.done = d->work.foreseen;
        jpeg_destroy_decompress(cinfo);
        return true;
    }

    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : RGB32ColorSpace;
    // A progressive file's scans are all read here, before any pixel memory is taken.
    jpeg_start_decompress(cinfo);
    if (picture->isNull())
        *picture = QImage(int(cinfo->output_width), int(cinfo->output_height), QImage::Format_RGB32);
    if (picture->isNull())
        refuse(JpegCost::Refusal::Memory);
    uchar *const bits = picture->bits();
    const size_t stride = size_t(cinfo->output_width) * 4;
    filler->start(bits, stride * cinfo->output_height);

    JSAMPROW rows[RowsPerRead];
    while (cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION first = cinfo->output_scanline;
        const JDIMENSION count = qMin<JDIMENSION>(RowsPerRead, cinfo->output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = bits + (first + i) * stride;
        const JDIMENSION read = jpeg_read_scanlines(cinfo, rows, count);
        if (read == 0)
            ERREXIT(cinfo, JERR_INPUT_EOF);
        if (cmyk)
            for (JDIMENSION i = 0; i < read; ++i)
                JpegPixels::cmykToRgb(rows[i], cinfo->output_width, cinfo->saw_Adobe_marker);
    }
    // No jpeg_finish_decompress(): every row is in, and whatever follows the last scan must not fail
    // a picture that is already complete.
    jpeg_destroy_decompress(cinfo);
    return true;
}

unsigned long sourceLength(QByteArrayView data)
{
    return static_cast<unsigned long>(
        qMin<quint64>(quint64(data.size()), std::numeric_limits<unsigned long>::max()));
}

} // namespace

QString JpegDecoder::tooLargeMessage(const QString &fileName, qint64 width, qint64 height)
{
    const QString sheet = fileName.isEmpty() ? QStringLiteral("Лист") : QStringLiteral("Лист ") + fileName;
    return sheet + QStringLiteral(" слишком велик: %1 × %2 точек").arg(width).arg(height);
}

QString JpegDecoder::tooMuchWorkMessage(const QString &fileName, qint64 work, qint64 baselineWork)
{
    const QString sheet = fileName.isEmpty() ? QStringLiteral("Лист") : QStringLiteral("Лист ") + fileName;
    // In tenths, rounded up: a sheet refused never reads as costing no more than is allowed.
    const qint64 tenths = baselineWork > 0 ? (work * 10 + baselineWork - 1) / baselineWork : 0;
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    return sheet + QStringLiteral(" слишком сложен: работы в %1 раза больше, чем у обычного листа того же "
                                  "размера, а допустимо в %2 раз")
                       .arg(russian.toString(double(tenths) / 10, 'f', 1))
                       .arg(SheetLimits::MaxWorkFactor);
}

QString JpegDecoder::outOfMemoryMessage(const QString &fileName, qint64 needed, qint64 budget)
{
    const QString sheet =
        fileName.isEmpty() ? QStringLiteral("Для листа") : QStringLiteral("Для листа ") + fileName;
    const auto mebibytes = [](qint64 bytes) { return QString::number((bytes + (1 << 20) - 1) >> 20); };
    const QString message =
        sheet + QStringLiteral(" не хватает памяти: нужно около %1 МБ").arg(mebibytes(needed));
    if (budget <= 0)
        return message;
    return message + QStringLiteral(", а можно взять не больше %1 МБ, половину памяти компьютера")
                         .arg(mebibytes(budget));
}

QImage JpegDecoder::decode(QByteArrayView jpegData, const QString &fileName, Work *work, Passes passes,
                           qint64 memoryBudget)
{
    Decompression d{};
    d.budget = memoryBudget;
    QImage picture;
    JpegPixels::PageFiller filler; // done with the picture before it can go
    const bool decoded = decompress(&d, reinterpret_cast<const unsigned char *>(jpegData.data()),
                                    sourceLength(jpegData), &picture, &filler, passes);
    filler.stop();
    d.work.done = d.meter.done;
    if (work)
        *work = d.work;
    if (decoded)
        return picture;
    const int code = d.errors.pub.msg_code;
    const qint64 width = d.cinfo.image_width;
    const qint64 height = d.cinfo.image_height;
    // libjpeg refuses a side over 65500 pixels itself.
    if (d.errors.refusal == JpegCost::Refusal::Size || code == JERR_IMAGE_TOO_BIG)
        throw CitymapError(tooLargeMessage(fileName, width, height));
    if (d.meter.exceeded || d.errors.refusal == JpegCost::Refusal::Work)
        throw CitymapError(tooMuchWorkMessage(fileName, qMax(d.work.foreseen, d.work.done), d.baselineWork));
    if (d.errors.refusal == JpegCost::Refusal::Memory && d.work.memory > d.budget)
        throw CitymapError(outOfMemoryMessage(fileName, d.work.memory, d.budget));
    // Memory the system did not give: for the picture, or for a progressive sheet's coefficients.
    if (d.errors.refusal == JpegCost::Refusal::Memory || (code == JERR_OUT_OF_MEMORY && width > 0))
        throw CitymapError(outOfMemoryMessage(fileName, d.work.memory, 0));
    throw CitymapError(QStringLiteral("JPEG error #%1").arg(code));
}

QSize JpegDecoder::frameSize(QByteArrayView jpegStart)
{
    Decompression d{};
    if (!decompress(&d, reinterpret_cast<const unsigned char *>(jpegStart.data()), sourceLength(jpegStart),
                    nullptr, nullptr, JpegDecoder::Passes::One))
        return QSize();
    return QSize(int(d.cinfo.image_width), int(d.cinfo.image_height));
}
