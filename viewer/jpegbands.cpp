#include "jpegbands.h"

#include "jpegsupport.h"

#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <cstring>
#include <latch>
#include <new>
#include <numeric>
#include <vector>

#include <jerror.h>

namespace {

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
                JpegPixels::cmykToRgb(rows[i], cinfo->output_width, cinfo->saw_Adobe_marker);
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

    *picture = QImage(int(cinfo->image_width), int(cinfo->image_height), QImage::Format_RGB32);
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
    // Nothing leaves this frame before every queued band is done with `jobs` and `done`: a band that
    // cannot be queued counts down for itself and the ones after it, and leaves the picture to the
    // one-pass decode.
    std::latch done(bands - 1);
    int queued = 1;
    try {
        for (; queued < bands; ++queued) {
            if (queued == JpegBands::queueFailsAtForTest)
                throw std::bad_alloc();
            BandJob *job = &jobs[size_t(queued)];
            pool->start([job, &done] {
                job->decoded = readBand(job);
                done.count_down();
            });
        }
    } catch (const std::bad_alloc &) {
        done.count_down(bands - queued);
    }
    if (queued == bands)
        jobs[0].decoded = readBand(&jobs[0]);
    done.wait();
    for (const BandJob &job : jobs)
        if (!job.decoded)
            return false;
    *bandCount = bands;
    return true;
}

} // namespace

bool JpegBands::decode(const jpeg_decompress_struct *cinfo, const unsigned char *bytes, size_t size,
                       QImage *picture, int *bandCount)
{
    try {
        return decodeInBandsOrThrow(cinfo, bytes, size, picture, bandCount);
    } catch (const std::bad_alloc &) {
        return false; // the one-pass decode needs less memory, and says so when even that fails
    }
}
