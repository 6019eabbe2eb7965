/*
 * Prices a JPEG decode in work units and bytes, from a cinfo whose header has been read. A scan
 * costs, for each block, WorkPerBlockVisit plus the coefficients in its band; foreseenWork applies
 * that to scan headers in the raw bytes, monitor to the scans libjpeg enters. Both totals are held
 * against the limit allowedWork derives from the frame's baselineBlocks. A meter's allowed must be
 * set before scans are read: at the default 0 the first charge stops the decode.
 */
#include "jpegcost.h"

#include "sheetlimits.h"

#include <cstring>

namespace {

qint64 baselineBlocks(const jpeg_decompress_struct *cinfo)
{
    // One interleaved scan of whole MCUs, or for one component its own blocks.
    if (cinfo->num_components == 1)
        return qint64(cinfo->comp_info[0].width_in_blocks) * cinfo->comp_info[0].height_in_blocks;
    // At 1000 by 1000 pixels with 2x2 luma and two 1x1 chroma components, an MCU is 16 pixels
    // wide, so 63 rows of 63 MCUs of 6 blocks give 23814 blocks.
    const qint64 mcuWidth = qint64(cinfo->max_h_samp_factor) * DCTSIZE;
    const qint64 mcusPerRow = (qint64(cinfo->image_width) + mcuWidth - 1) / mcuWidth;
    qint64 blocksPerMcu = 0;
    for (int i = 0; i < cinfo->num_components; ++i)
        blocksPerMcu += qint64(cinfo->comp_info[i].h_samp_factor) * cinfo->comp_info[i].v_samp_factor;
    return mcusPerRow * cinfo->total_iMCU_rows * blocksPerMcu;
}

qint64 roundedUp(qint64 n, qint64 step)
{
    return (n + step - 1) / step * step;
}

void monitor(j_common_ptr common)
{
    auto *cinfo = reinterpret_cast<j_decompress_ptr>(common);
    auto *meter = reinterpret_cast<JpegCost::Meter *>(cinfo->progress);
    // The monitor runs many times in a scan; the number kept in chargedScan makes each count once,
    // and 0 means no scan has begun.
    if (cinfo->input_scan_number == meter->chargedScan || cinfo->input_scan_number == 0)
        return;
    meter->chargedScan = cinfo->input_scan_number;
    const qint64 blocks = qint64(cinfo->MCUs_per_row) * cinfo->MCU_rows_in_scan * cinfo->blocks_in_MCU;
    const qint64 coefficients = qBound(1, cinfo->Se - cinfo->Ss + 1, DCTSIZE2);
    meter->done += blocks * (SheetLimits::WorkPerBlockVisit + coefficients);
    if (meter->done > meter->allowed) {
        // Set before the call, since error_exit does not return and the flag tells this stop from
        // libjpeg's own errors.
        meter->exceeded = true;
        (*common->err->error_exit)(common);
    }
}

} // namespace

namespace JpegCost {

void Meter::install(jpeg_decompress_struct *cinfo)
{
    // Goes after jpeg_create_decompress(), which zeroes the struct and would drop the pointer.
    pub.progress_monitor = &monitor;
    cinfo->progress = &pub;
}

qint64 allowedWork(const jpeg_decompress_struct *cinfo)
{
    return SheetLimits::maxDecodingWork(baselineBlocks(cinfo));
}

qint64 baselineWork(const jpeg_decompress_struct *cinfo)
{
    return SheetLimits::BaselineWorkPerBlock * baselineBlocks(cinfo);
}

qint64 foreseenWork(const jpeg_decompress_struct *cinfo, const unsigned char *bytes, size_t size)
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
        // The length counts its own two bytes, the component count, two bytes per component and
        // three closing bytes: 12 for three components.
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
                        // A scan of one component covers that component's own blocks, without
                        // padding to whole MCUs.
                        blocks = qint64(comp.width_in_blocks) * comp.height_in_blocks;
                        blocksPerMcu += qint64(comp.h_samp_factor) * comp.v_samp_factor;
                        break;
                    }
                }
                if (count > 1)
                    blocks = mcus * blocksPerMcu;
                const int ss = sos[1 + 2 * count];
                const int se = sos[2 + 2 * count];
                // A band from 1 to 5 adds 5 to the visit cost, a DC-only scan 1, and a reversed
                // band is clamped to 1.
                work += blocks * (SheetLimits::WorkPerBlockVisit + qBound(1, se - ss + 1, DCTSIZE2));
            }
        }
        // After a scan header this lands in the scan's data, where the search goes on; even a
        // length of 0 advances, as the marker is already consumed.
        pos += length;
    }
    return work;
}

qint64 pictureBytes(const jpeg_decompress_struct *cinfo)
{
    return qint64(cinfo->image_width) * cinfo->image_height * 4;
}

qint64 coefficientBytes(const jpeg_decompress_struct *cinfo)
{
    // libjpeg keeps each component's blocks in whole MCUs' worth of rows and columns.
    qint64 bytes = 0;
    for (int c = 0; c < cinfo->num_components; ++c) {
        const jpeg_component_info &comp = cinfo->comp_info[c];
        // 125 blocks at a sampling factor of 2 are held as 126.
        bytes += roundedUp(comp.width_in_blocks, comp.h_samp_factor) *
                 roundedUp(comp.height_in_blocks, comp.v_samp_factor) * qint64(sizeof(JBLOCK));
    }
    return bytes;
}

qint64 decodeBytes(const jpeg_decompress_struct *cinfo)
{
    // A first scan that lacks a component means others must follow, so coefficients are buffered.
    const bool severalScans = cinfo->progressive_mode || cinfo->comps_in_scan < cinfo->num_components;
    return pictureBytes(cinfo) + (severalScans ? coefficientBytes(cinfo) : 0);
}

} // namespace JpegCost
