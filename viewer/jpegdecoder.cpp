#include "jpegdecoder.h"

#include "citymaperror.h"
#include "jpegbands.h"
#include "jpegsupport.h"
#include "sheetlimits.h"

#include <csetjmp>
#include <cstring>
#include <limits>

#include <jpeglib.h>

#include <jerror.h>

namespace {

/// Charges each scan's decoding work as libjpeg starts it, and stops the decode once a sheet costs
/// more than it is allowed. libjpeg calls the monitor before every row of blocks it reads, so a scan
/// is charged before any of its data is decoded.
struct WorkMeter
{
    jpeg_progress_mgr pub; // first member: libjpeg holds a pointer to it as cinfo->progress
    int chargedScan = 0;
    JpegDecoder::Work work;

    static void monitor(j_common_ptr common)
    {
        auto *cinfo = reinterpret_cast<j_decompress_ptr>(common);
        auto *meter = reinterpret_cast<WorkMeter *>(cinfo->progress);
        if (cinfo->input_scan_number == meter->chargedScan || cinfo->input_scan_number == 0)
            return;
        meter->chargedScan = cinfo->input_scan_number;
        const qint64 blocks = qint64(cinfo->MCUs_per_row) * cinfo->MCU_rows_in_scan * cinfo->blocks_in_MCU;
        const qint64 coefficients = qBound(1, cinfo->Se - cinfo->Ss + 1, DCTSIZE2);
        meter->work.done += blocks * (SheetLimits::WorkPerBlockVisit + coefficients);
        if (meter->work.done > meter->work.allowed)
            JpegErrorManager::refuseTooLarge(common);
    }
};

// Everything libjpeg touches lives here, outside the frame that calls setjmp(), so nothing in that
// frame changes between setjmp() and the jump back.
struct Decompression
{
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    WorkMeter meter;
};

// The blocks a plain baseline file of this frame decodes: one interleaved scan of whole MCUs, or for
// one component its own blocks.
qint64 baselineBlocks(const jpeg_decompress_struct *cinfo)
{
    if (cinfo->num_components == 1)
        return qint64(cinfo->comp_info[0].width_in_blocks) * cinfo->comp_info[0].height_in_blocks;
    const qint64 mcuWidth = qint64(cinfo->max_h_samp_factor) * DCTSIZE;
    const qint64 mcusPerRow = (qint64(cinfo->image_width) + mcuWidth - 1) / mcuWidth;
    qint64 blocksPerMcu = 0;
    for (int i = 0; i < cinfo->num_components; ++i)
        blocksPerMcu += qint64(cinfo->comp_info[i].h_samp_factor) * cinfo->comp_info[i].v_samp_factor;
    return mcusPerRow * cinfo->total_iMCU_rows * blocksPerMcu;
}

// The decoding work of the scans in `bytes`, counted as WorkMeter counts it, from their headers
// alone: the scans' data is only searched for the next marker, so a file whose scans would cost too
// much is refused before any of it is decoded. A scan header that does not fit the frame counts
// nothing; libjpeg rejects it, and the meter still counts what libjpeg does decode.
qint64 scanWork(const jpeg_decompress_struct *cinfo, const unsigned char *bytes, size_t size)
{
    const qint64 mcuWidth = qint64(cinfo->max_h_samp_factor) * DCTSIZE;
    const qint64 mcuHeight = qint64(cinfo->max_v_samp_factor) * DCTSIZE;
    const qint64 mcus = (qint64(cinfo->image_width) + mcuWidth - 1) / mcuWidth *
                        ((qint64(cinfo->image_height) + mcuHeight - 1) / mcuHeight);
    qint64 work = 0;
    size_t pos = 2;
    while (pos + 1 < size) {
        const auto *mark = static_cast<const unsigned char *>(std::memchr(bytes + pos, 0xFF, size - pos));
        if (!mark)
            break;
        pos = size_t(mark - bytes) + 1;
        while (pos < size && bytes[pos] == 0xFF)
            ++pos;
        if (pos >= size)
            break;
        const unsigned char marker = bytes[pos++];
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue; // stuffed byte or a marker without a length, inside or between scans
        if (marker == 0xD9 || pos + 2 > size)
            break;
        const size_t length = size_t(bytes[pos]) << 8 | bytes[pos + 1];
        if (marker == 0xDA && length >= 6 && pos + length <= size) {
            const unsigned char *sos = bytes + pos + 2;
            const int count = sos[0];
            if (count >= 1 && count <= MAX_COMPS_IN_SCAN && length == size_t(6 + 2 * count)) {
                qint64 blocks = 0;
                qint64 blocksPerMcu = 0;
                for (int i = 0; i < count; ++i) {
                    for (int c = 0; c < cinfo->num_components; ++c) {
                        const jpeg_component_info &comp = cinfo->comp_info[c];
                        if (comp.component_id != sos[1 + 2 * i])
                            continue;
                        blocks = qint64(comp.width_in_blocks) * comp.height_in_blocks;
                        blocksPerMcu += qint64(comp.h_samp_factor) * comp.v_samp_factor;
                        break;
                    }
                }
                if (count > 1)
                    blocks = mcus * blocksPerMcu;
                const int ss = sos[1 + 2 * count];
                const int se = sos[2 + 2 * count];
                work += blocks * (SheetLimits::WorkPerBlockVisit + qBound(1, se - ss + 1, DCTSIZE2));
            }
        }
        pos += length;
    }
    return work;
}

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
    d->errors.install(cinfo);
    if (setjmp(d->errors.jump)) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    jpeg_create_decompress(cinfo);
    d->meter.pub.progress_monitor = &WorkMeter::monitor;
    cinfo->progress = &d->meter.pub;
    const unsigned long shown = static_cast<unsigned long>(qMin<quint64>(size, SheetLimits::HeaderBytes));
    jpeg_mem_src(cinfo, bytes, shown);
    jpeg_read_header(cinfo, TRUE);
    if (!picture) {
        jpeg_destroy_decompress(cinfo);
        return true;
    }
    const qint64 pixels = qint64(cinfo->image_width) * cinfo->image_height;
    if (pixels > SheetLimits::MaxPixels)
        JpegErrorManager::refuseTooLarge(reinterpret_cast<j_common_ptr>(cinfo));
    // Of the file, no more is looked at than a sheet of this size can need.
    const quint64 looked = qMin<quint64>(size, SheetLimits::maxFileBytes(pixels));
    extendSource(cinfo, bytes, shown, static_cast<unsigned long>(looked));
    d->meter.work.allowed = SheetLimits::maxDecodingWork(baselineBlocks(cinfo));
    d->meter.work.foreseen = scanWork(cinfo, bytes, size_t(looked));
    if (d->meter.work.foreseen > d->meter.work.allowed)
        JpegErrorManager::refuseTooLarge(reinterpret_cast<j_common_ptr>(cinfo));

    if (passes == JpegDecoder::Passes::Bands &&
        JpegBands::decode(cinfo, bytes, size_t(looked), picture, &d->meter.work.bands)) {
        d->meter.work.done = d->meter.work.foreseen;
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
        JpegErrorManager::refuseTooLarge(reinterpret_cast<j_common_ptr>(cinfo));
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

QImage JpegDecoder::decode(QByteArrayView jpegData, const QString &fileName, Work *work, Passes passes)
{
    Decompression d{};
    QImage picture;
    JpegPixels::PageFiller filler; // done with the picture before it can go
    const bool decoded = decompress(&d, reinterpret_cast<const unsigned char *>(jpegData.data()),
                                    sourceLength(jpegData), &picture, &filler, passes);
    filler.stop();
    if (work)
        *work = d.meter.work;
    if (decoded)
        return picture;
    // libjpeg refuses a side over 65500 pixels itself, and a progressive sheet whose coefficients it
    // cannot hold: those sheets are too large as well.
    const int code = d.errors.pub.msg_code;
    if (d.errors.tooLarge || code == JERR_IMAGE_TOO_BIG ||
        (code == JERR_OUT_OF_MEMORY && d.cinfo.image_width > 0))
        throw CitymapError(tooLargeMessage(fileName, d.cinfo.image_width, d.cinfo.image_height));
    throw CitymapError(QStringLiteral("JPEG error #%1").arg(d.errors.pub.msg_code));
}

QSize JpegDecoder::frameSize(QByteArrayView jpegStart)
{
    Decompression d{};
    if (!decompress(&d, reinterpret_cast<const unsigned char *>(jpegStart.data()), sourceLength(jpegStart),
                    nullptr, nullptr, JpegDecoder::Passes::One))
        return QSize();
    return QSize(int(d.cinfo.image_width), int(d.cinfo.image_height));
}
