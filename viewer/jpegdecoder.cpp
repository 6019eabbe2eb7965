#include "jpegdecoder.h"

#include "citymaperror.h"
#include "sheetlimits.h"

#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <latch>
#include <limits>
#include <new>
#include <numeric>
#include <vector>

#include <jpeglib.h>

#include <jerror.h>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// libjpeg-turbo promises 0xFF in the fourth byte only for the ...A layouts (for ...X it is left
// undefined), and Format_RGB32 needs 0xFF there; the byte order follows the machine's words.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE RGB32ColorSpace = JCS_EXT_BGRA;
#else
constexpr J_COLOR_SPACE RGB32ColorSpace = JCS_EXT_ARGB;
#endif

constexpr int RowsPerRead = 16;

/// libjpeg's error manager for one decompression. libjpeg reports a fatal error by calling
/// error_exit, which must not return: we jump back to the setjmp() in decompress(), and the message
/// code stays in `pub.msg_code` for the error text. Warnings and trace messages are dropped, which is
/// how damaged image data gets shown as far as it decodes.
struct JpegErrorManager
{
    jpeg_error_mgr pub; // first member: libjpeg holds a pointer to it as cinfo->err
    std::jmp_buf jump;
    bool tooLarge = false; // the jump refuses the sheet for its size rather than for its data

    void install(jpeg_decompress_struct *cinfo)
    {
        cinfo->err = jpeg_std_error(&pub);
        pub.error_exit = &errorExit;
        pub.emit_message = [](j_common_ptr, int) {};
        pub.output_message = [](j_common_ptr) {};
    }
    [[noreturn]] static void errorExit(j_common_ptr cinfo)
    {
        std::longjmp(reinterpret_cast<JpegErrorManager *>(cinfo->err)->jump, 1);
    }
    [[noreturn]] static void refuseTooLarge(j_common_ptr cinfo)
    {
        reinterpret_cast<JpegErrorManager *>(cinfo->err)->tooLarge = true;
        errorExit(cinfo);
    }
};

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

// A file of several scans has libjpeg hold the whole picture's coefficients while it decodes, in blocks
// that glibc may keep in its heap once they are freed (it raises its mmap threshold to the size of each
// large block freed). They go back to the system at once. The picture's own pixels are mapped on their
// own; a file of one scan needs only a few rows of working memory, and the process's allocator is left
// to work as it does for everyone else.
void giveBackWorkingMemory(const jpeg_decompress_struct &cinfo)
{
#ifdef __GLIBC__
    if (cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components)
        malloc_trim(0);
#else
    Q_UNUSED(cinfo);
#endif
}

// The pixel memory of a picture, mapped on its own so that it goes back to the system the moment
// the picture is dropped. Fresh pages cost a fault each as the decoder first writes them; asking
// for huge pages makes that a fault per 2 MiB, five times quicker for a sheet of 8 MB.
#ifdef Q_OS_UNIX
constexpr size_t HugePage = size_t(2) << 20;

struct PixelMapping
{
    void *base;
    size_t length;
};

void unmapPixels(void *info)
{
    const auto *mapping = static_cast<PixelMapping *>(info);
    ::munmap(mapping->base, mapping->length);
    delete mapping;
}

QImage allocatePicture(JDIMENSION width, JDIMENSION height)
{
    const size_t bytes = size_t(width) * 4 * height;
    auto *mapping = new (std::nothrow) PixelMapping{nullptr, bytes + HugePage};
    if (!mapping)
        return QImage();
    mapping->base =
        ::mmap(nullptr, mapping->length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping->base == MAP_FAILED) {
        delete mapping;
        return QImage();
    }
    const auto start = (reinterpret_cast<quintptr>(mapping->base) + HugePage - 1) & ~quintptr(HugePage - 1);
    auto *pixels = reinterpret_cast<uchar *>(start);
#ifdef MADV_HUGEPAGE
    ::madvise(pixels, bytes, MADV_HUGEPAGE);
#endif
    QImage picture(pixels, int(width), int(height), qsizetype(width) * 4, QImage::Format_RGB32, &unmapPixels,
                   mapping);
    if (picture.isNull())
        unmapPixels(mapping);
    return picture;
}
#else
QImage allocatePicture(JDIMENSION width, JDIMENSION height)
{
    return QImage(int(width), int(height), QImage::Format_RGB32);
}
#endif

// Turns rows decoded as CMYK into Format_RGB32 in place. Adobe's files, the ones that carry its
// marker, store the inks inverted (0 is full ink), as Photoshop writes them.
void cmykToRgb(uchar *row, JDIMENSION width, bool inverted)
{
    auto *pixel = reinterpret_cast<QRgb *>(row);
    const quint32 flip = inverted ? 0 : 0xFFFFFFFF;
    for (JDIMENSION x = 0; x < width; ++x) {
        // One load and one store a pixel: c, m, y, k in memory order, whatever the machine's.
        const quint32 inks = qFromLittleEndian<quint32>(row + size_t(x) * 4) ^ flip;
        const quint32 k = inks >> 24;
        const quint32 r = ((inks & 0xFF) * k + 127) / 255;
        const quint32 g = ((inks >> 8 & 0xFF) * k + 127) / 255;
        const quint32 b = ((inks >> 16 & 0xFF) * k + 127) / 255;
        pixel[x] = qRgb(int(r), int(g), int(b));
    }
}

// A band of a baseline picture: rows of MCUs that start and end at restart markers, decoded by a
// decompressor of its own from a stream of the file's headers (the frame's height cut to the band's),
// the band's restart intervals and an end marker. Where chroma is subsampled vertically, the rows
// next to a band are decoded with it and dropped, so that its edge rows are upsampled from the same
// neighbours as in one pass: the pixels are the same to the bit.
/// The band's stream, read in place from the file in pieces: the headers up to the frame's height,
/// the band's height, the other headers, the band's restart intervals, an end marker.
struct BandSource
{
    jpeg_source_mgr pub; // first member: libjpeg holds a pointer to it as cinfo->src
    struct Piece
    {
        const JOCTET *data;
        size_t size;
    };
    std::array<Piece, 5> pieces{};
    size_t next = 0;
    std::array<JOCTET, 2> height{};

    static constexpr JOCTET End[2] = {0xFF, JPEG_EOI};

    void install(j_decompress_ptr cinfo)
    {
        pub.init_source = [](j_decompress_ptr) {};
        pub.fill_input_buffer = &fill;
        pub.skip_input_data = &skip;
        pub.resync_to_restart = &jpeg_resync_to_restart;
        pub.term_source = [](j_decompress_ptr) {};
        pub.next_input_byte = nullptr;
        pub.bytes_in_buffer = 0;
        next = 0;
        cinfo->src = &pub;
    }
    static boolean fill(j_decompress_ptr cinfo)
    {
        auto *source = reinterpret_cast<BandSource *>(cinfo->src);
        while (source->next < source->pieces.size() && source->pieces[source->next].size == 0)
            ++source->next;
        if (source->next == source->pieces.size()) {
            // Past the end marker: as libjpeg's memory source does, another one with a warning.
            WARNMS(cinfo, JWRN_JPEG_EOF);
            source->pub.next_input_byte = End;
            source->pub.bytes_in_buffer = sizeof End;
            return TRUE;
        }
        source->pub.next_input_byte = source->pieces[source->next].data;
        source->pub.bytes_in_buffer = source->pieces[source->next].size;
        ++source->next;
        return TRUE;
    }
    static void skip(j_decompress_ptr cinfo, long count)
    {
        jpeg_source_mgr *src = cinfo->src;
        while (count > 0 && size_t(count) > src->bytes_in_buffer) {
            count -= long(src->bytes_in_buffer);
            src->bytes_in_buffer = 0;
            fill(cinfo);
        }
        if (count > 0) {
            src->next_input_byte += count;
            src->bytes_in_buffer -= size_t(count);
        }
    }
};

struct BandJob
{
    jpeg_decompress_struct cinfo; // first member: libjpeg's callbacks get back to the job from it
    JpegErrorManager errors;
    BandSource source;
    int restartOffset = 0;  // the file's number of the band's first restart marker, modulo 8
    bool irregular = false; // a warning, or a restart marker out of turn
    J_COLOR_SPACE colorSpace = JCS_UNKNOWN;
    bool cmyk = false;
    JDIMENSION width = 0;
    JDIMENSION height = 0;   // of the band's stream
    JDIMENSION firstRow = 0; // the picture's row of the stream's first
    JDIMENSION keepFrom = 0; // the picture's rows this band writes
    JDIMENSION keepTo = 0;
    uchar *bits = nullptr;
    size_t stride = 0;
    std::vector<uchar> scratch; // for a row decoded only as a neighbour
    bool decoded = false;
};

// The band's restart markers are numbered from where the band sits in the file; any other marker is
// damage, which the one-pass decode handles its own way.
boolean resyncBand(j_decompress_ptr cinfo, int desired)
{
    auto *job = reinterpret_cast<BandJob *>(cinfo);
    if (cinfo->unread_marker == JPEG_RST0 + ((desired + job->restartOffset) & 7)) {
        cinfo->unread_marker = 0;
        return TRUE;
    }
    job->irregular = true;
    return jpeg_resync_to_restart(cinfo, desired);
}

// Sets up the band's decompressor on the calling thread, so that libjpeg's working memory comes from,
// and goes back to, the memory a one-pass decode uses too. Only trivially destructible objects live
// in this frame and in readBand()'s, since libjpeg's errors longjmp into them.
bool startBand(BandJob *job)
{
    j_decompress_ptr cinfo = &job->cinfo;
    job->errors.install(cinfo);
    job->errors.pub.emit_message = [](j_common_ptr common, int level) {
        if (level < 0)
            reinterpret_cast<BandJob *>(common)->irregular = true;
    };
    if (setjmp(job->errors.jump)) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    jpeg_create_decompress(cinfo);
    job->source.install(cinfo);
    cinfo->src->resync_to_restart = &resyncBand;
    jpeg_read_header(cinfo, TRUE);
    cinfo->out_color_space = job->colorSpace;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_width != job->width || cinfo->output_height != job->height)
        ERREXIT(cinfo, JERR_IMAGE_TOO_BIG);
    return true;
}

// Decodes a started band's rows, on any thread; its decompressor is destroyed by whoever started it.
bool readBand(BandJob *job)
{
    j_decompress_ptr cinfo = &job->cinfo;
    if (setjmp(job->errors.jump))
        return false;
    JSAMPROW rows[RowsPerRead];
    while (cinfo->output_scanline < cinfo->output_height) {
        // The band's own rows are read straight into the picture, a neighbour's one at a time aside.
        const JDIMENSION row = job->firstRow + cinfo->output_scanline;
        const bool kept = row >= job->keepFrom && row < job->keepTo;
        JDIMENSION count = 1;
        rows[0] = job->scratch.data();
        if (kept) {
            count = std::min<JDIMENSION>(
                {RowsPerRead, cinfo->output_height - cinfo->output_scanline, job->keepTo - row});
            for (JDIMENSION i = 0; i < count; ++i)
                rows[i] = job->bits + (row + i) * job->stride;
        }
        const JDIMENSION read = jpeg_read_scanlines(cinfo, rows, count);
        if (read == 0)
            ERREXIT(cinfo, JERR_INPUT_EOF);
        if (job->cmyk && kept)
            for (JDIMENSION i = 0; i < read; ++i)
                cmykToRgb(rows[i], cinfo->output_width, cinfo->saw_Adobe_marker);
    }
    return !job->irregular;
}

// Where each restart interval of the scan that starts at `scanStart` begins, and where the end marker
// after the last one is: the markers must come in turn, `intervals` of them, with nothing else
// between the scan and the end marker.
bool findRestartIntervals(const unsigned char *bytes, size_t scanStart, size_t size, size_t intervals,
                          std::vector<size_t> &starts, size_t &scanEnd)
{
    starts.clear();
    starts.reserve(intervals);
    starts.push_back(scanStart);
    int next = 0;
    for (size_t pos = scanStart; pos < size;) {
        const auto *mark = static_cast<const unsigned char *>(std::memchr(bytes + pos, 0xFF, size - pos));
        if (!mark || size_t(mark - bytes) + 1 >= size)
            return false;
        pos = size_t(mark - bytes) + 2;
        const unsigned char marker = mark[1];
        if (marker == 0x00)
            continue;
        if (marker == JPEG_RST0 + next && starts.size() < intervals) {
            starts.push_back(pos);
            next = (next + 1) & 7;
            continue;
        }
        if (marker == JPEG_EOI && starts.size() == intervals) {
            scanEnd = pos - 2;
            return true;
        }
        return false;
    }
    return false;
}

// Where the frame header's height is among the headers before the scan, or 0.
size_t frameHeightAt(const unsigned char *bytes, size_t scanStart)
{
    size_t found = 0;
    for (size_t pos = 2; pos + 4 <= scanStart;) {
        if (bytes[pos] != 0xFF)
            return 0;
        const unsigned char marker = bytes[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        const size_t length = size_t(bytes[pos + 2]) << 8 | bytes[pos + 3];
        if (marker == 0xC0 || marker == 0xC1) {
            if (found || length < 8 || pos + 2 + length > scanStart)
                return 0;
            found = pos + 5;
        } else if (marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            return 0;
        }
        pos += 2 + length;
    }
    return found;
}

constexpr qint64 MinBandedPixels = qint64(512) * 512;
constexpr int MaxBands = 8;
constexpr size_t MaxBandHeaderBytes = size_t(256) << 10;

// Decodes the picture in bands on the thread pool and this thread, when the file allows it (see
// BandJob); false when it does not, or when any band met something the one-pass decode would handle
// its own way: then nothing is promised about the picture's pixels.
bool decodeInBandsOrThrow(const jpeg_decompress_struct *cinfo, const unsigned char *bytes, size_t size,
                          QImage *picture, int *bandCount)
{
    const int threads = qMin(QThread::idealThreadCount(), MaxBands);
    if (threads < 2 || cinfo->progressive_mode || cinfo->arith_code || cinfo->restart_interval == 0 ||
        cinfo->comps_in_scan != cinfo->num_components ||
        qint64(cinfo->image_width) * cinfo->image_height < MinBandedPixels)
        return false;
    const size_t scanStart = size_t(cinfo->src->next_input_byte - bytes);
    if (cinfo->src->next_input_byte < bytes || scanStart > qMin(size, MaxBandHeaderBytes))
        return false;
    const size_t heightAt = frameHeightAt(bytes, scanStart);
    if (!heightAt || (size_t(bytes[heightAt]) << 8 | bytes[heightAt + 1]) != cinfo->image_height)
        return false;

    const bool interleaved = cinfo->num_components > 1;
    const qint64 mcuWidth = interleaved ? qint64(cinfo->max_h_samp_factor) * DCTSIZE : DCTSIZE;
    const qint64 mcuHeight = interleaved ? qint64(cinfo->max_v_samp_factor) * DCTSIZE : DCTSIZE;
    const qint64 mcusPerRow = (qint64(cinfo->image_width) + mcuWidth - 1) / mcuWidth;
    const qint64 mcuRows = (qint64(cinfo->image_height) + mcuHeight - 1) / mcuHeight;
    const qint64 restart = cinfo->restart_interval;
    // Bands start at rows that start a restart interval; chroma upsampled from the row above and
    // below needs one such step of neighbours on each side.
    const qint64 step = std::lcm(mcusPerRow, restart) / mcusPerRow;
    bool neighbours = false;
    for (int c = 0; interleaved && c < cinfo->num_components; ++c)
        neighbours |= cinfo->comp_info[c].v_samp_factor < cinfo->max_v_samp_factor;
    const int bands = int(qMin<qint64>(threads, mcuRows / (2 * step)));
    if (bands < 2)
        return false;
    const size_t intervals = size_t((mcusPerRow * mcuRows + restart - 1) / restart);
    std::vector<size_t> starts;
    size_t scanEnd = 0;
    if (!findRestartIntervals(bytes, scanStart, size, intervals, starts, scanEnd))
        return false;

    *picture = allocatePicture(cinfo->image_width, cinfo->image_height);
    if (picture->isNull())
        return false;
    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    const size_t stride = size_t(cinfo->image_width) * 4;
    std::vector<BandJob> jobs(static_cast<size_t>(bands));
    const qint64 context = neighbours ? step : 0;
    const qint64 height = cinfo->image_height;
    for (int b = 0; b < bands; ++b) {
        BandJob &job = jobs[size_t(b)];
        const qint64 keepFrom = b * mcuRows / bands / step * step;
        const qint64 keepTo = b + 1 == bands ? mcuRows : (b + 1) * mcuRows / bands / step * step;
        const qint64 from = qMax<qint64>(0, keepFrom - context);
        const qint64 to = qMin(mcuRows, keepTo + context);
        const size_t first = size_t(from * mcusPerRow / restart);
        const size_t last = to == mcuRows ? intervals : size_t(to * mcusPerRow / restart);
        const size_t dataEnd = last == intervals ? scanEnd : starts[last] - 2;
        job.height = JDIMENSION(qMin(to * mcuHeight, height) - from * mcuHeight);
        job.source.height = {JOCTET(job.height >> 8), JOCTET(job.height)};
        job.source.pieces = {{{bytes, heightAt},
                              {job.source.height.data(), 2},
                              {bytes + heightAt + 2, scanStart - heightAt - 2},
                              {bytes + starts[first], dataEnd - starts[first]},
                              {BandSource::End, 2}}};
        job.restartOffset = int(first & 7);
        job.colorSpace = cmyk ? JCS_CMYK : RGB32ColorSpace;
        job.cmyk = cmyk;
        job.width = cinfo->image_width;
        job.firstRow = JDIMENSION(from * mcuHeight);
        job.keepFrom = JDIMENSION(keepFrom * mcuHeight);
        job.keepTo = JDIMENSION(qMin(keepTo * mcuHeight, height));
        job.bits = picture->bits();
        job.stride = stride;
        if (from < keepFrom || to > keepTo)
            job.scratch.resize(stride);
    }
    QThreadPool *pool = QThreadPool::globalInstance();
    if (!pool)
        return false; // the application is going away
    int started = 0;
    while (started < bands && startBand(&jobs[size_t(started)]))
        ++started;
    const auto destroy = qScopeGuard([&] {
        for (int b = 0; b < started; ++b)
            jpeg_destroy_decompress(&jobs[size_t(b)].cinfo);
    });
    if (started < bands)
        return false;
    std::latch done(bands - 1);
    for (int b = 1; b < bands; ++b) {
        BandJob *job = &jobs[size_t(b)];
        pool->start([job, &done] {
            job->decoded = readBand(job);
            done.count_down();
        });
    }
    jobs[0].decoded = readBand(&jobs[0]);
    done.wait();
    for (const BandJob &job : jobs)
        if (!job.decoded)
            return false;
    *bandCount = bands;
    return true;
}

bool decodeInBands(const jpeg_decompress_struct *cinfo, const unsigned char *bytes, size_t size,
                   QImage *picture, int *bandCount)
{
    try {
        return decodeInBandsOrThrow(cinfo, bytes, size, picture, bandCount);
    } catch (const std::bad_alloc &) {
        return false; // the one-pass decode needs less memory, and says so when even that fails
    }
}

// Only trivially destructible objects live in this frame, since libjpeg's errors longjmp into it.
bool decompress(Decompression *d, const unsigned char *bytes, unsigned long size, QImage *picture,
                JpegDecoder::Passes passes)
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
    const qint64 pixels = qint64(cinfo->image_width) * cinfo->image_height;
    if (pixels > SheetLimits::MaxPixels)
        JpegErrorManager::refuseTooLarge(reinterpret_cast<j_common_ptr>(cinfo));
    extendSource(cinfo, bytes, shown,
                 static_cast<unsigned long>(qMin<quint64>(size, SheetLimits::maxFileBytes(pixels))));
    d->meter.work.allowed = SheetLimits::maxDecodingWork(baselineBlocks(cinfo));
    d->meter.work.foreseen =
        scanWork(cinfo, bytes, size_t(qMin<quint64>(size, SheetLimits::maxFileBytes(pixels))));
    if (d->meter.work.foreseen > d->meter.work.allowed)
        JpegErrorManager::refuseTooLarge(reinterpret_cast<j_common_ptr>(cinfo));

    if (passes == JpegDecoder::Passes::Bands &&
        decodeInBands(cinfo, bytes, size_t(qMin<quint64>(size, SheetLimits::maxFileBytes(pixels))), picture,
                      &d->meter.work.bands)) {
        d->meter.work.done = d->meter.work.foreseen;
        jpeg_destroy_decompress(cinfo);
        return true;
    }

    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : RGB32ColorSpace;
    // A progressive file's scans are all read here, before any pixel memory is taken.
    jpeg_start_decompress(cinfo);
    if (picture->isNull())
        *picture = allocatePicture(cinfo->output_width, cinfo->output_height);
    if (picture->isNull())
        JpegErrorManager::refuseTooLarge(reinterpret_cast<j_common_ptr>(cinfo));
    uchar *const bits = picture->bits();
    const size_t stride = size_t(cinfo->output_width) * 4;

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
                cmykToRgb(rows[i], cinfo->output_width, cinfo->saw_Adobe_marker);
    }
    // No jpeg_finish_decompress(): every row is in, and whatever follows the last scan must not fail
    // a picture that is already complete.
    jpeg_destroy_decompress(cinfo);
    return true;
}

bool readHeader(Decompression *d, const unsigned char *bytes, unsigned long size)
{
    j_decompress_ptr cinfo = &d->cinfo;
    d->errors.install(cinfo);
    if (setjmp(d->errors.jump)) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, bytes, size);
    jpeg_read_header(cinfo, TRUE);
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
    const bool decoded = decompress(&d, reinterpret_cast<const unsigned char *>(jpegData.data()),
                                    sourceLength(jpegData), &picture, passes);
    giveBackWorkingMemory(d.cinfo);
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
    if (!readHeader(&d, reinterpret_cast<const unsigned char *>(jpegStart.data()), sourceLength(jpegStart)))
        return QSize();
    return QSize(int(d.cinfo.image_width), int(d.cinfo.image_height));
}
