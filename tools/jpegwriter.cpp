#include "jpegwriter.h"

#include "jpegcost.h"
#include "jpegdecoder.h"
#include "sheetlimits.h"

#include <QtEndian>

#include <climits>
#include <csetjmp>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include <jpeglib.h>

#include <jerror.h>

namespace {

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE RGB32ColorSpace = JCS_EXT_BGRX;
#else
constexpr J_COLOR_SPACE RGB32ColorSpace = JCS_EXT_XRGB;
#endif

constexpr qsizetype FirstBufferBytes = 64 * 1024;

/// libjpeg's error manager for one compression: a fatal error jumps back to the setjmp() in
/// compress() with libjpeg's message kept.
struct JpegErrorManager
{
    jpeg_error_mgr pub; // first member: libjpeg holds a pointer to it as cinfo->err
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];

    void install(j_compress_ptr cinfo)
    {
        cinfo->err = jpeg_std_error(&pub);
        pub.error_exit = &errorExit;
    }
    [[noreturn]] static void errorExit(j_common_ptr cinfo)
    {
        auto *self = reinterpret_cast<JpegErrorManager *>(cinfo->err);
        (*cinfo->err->format_message)(cinfo, self->message);
        std::longjmp(self->jump, 1);
    }
};

/// libjpeg's output, collected in a QByteArray that grows as the file does. The array belongs to the
/// caller, so it is freed whichever way the compression ends.
struct Destination
{
    jpeg_destination_mgr pub; // first member: libjpeg holds a pointer to it as cinfo->dest
    QByteArray *bytes;

    void install(j_compress_ptr cinfo, QByteArray *out)
    {
        bytes = out;
        pub.init_destination = &start;
        pub.empty_output_buffer = &grow;
        pub.term_destination = &finish;
        cinfo->dest = &pub;
    }
    static Destination *of(j_compress_ptr cinfo) { return reinterpret_cast<Destination *>(cinfo->dest); }
    // Makes the array `size` bytes long, its bytes from `from` on free for libjpeg; false when there
    // is no memory for it.
    bool resize(qsizetype size, qsizetype from)
    {
        try {
            bytes->resize(size);
        } catch (const std::bad_alloc &) {
            return false;
        }
        pub.next_output_byte = reinterpret_cast<JOCTET *>(bytes->data()) + from;
        pub.free_in_buffer = size_t(size - from);
        return true;
    }
    static void start(j_compress_ptr cinfo)
    {
        if (!of(cinfo)->resize(FirstBufferBytes, 0))
            ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    }
    // Called with the array full: doubles it.
    static boolean grow(j_compress_ptr cinfo)
    {
        Destination *self = of(cinfo);
        const qsizetype full = self->bytes->size();
        if (full > std::numeric_limits<qsizetype>::max() / 2 || !self->resize(full * 2, full))
            ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
        return TRUE;
    }
    static void finish(j_compress_ptr cinfo)
    {
        Destination *self = of(cinfo);
        self->bytes->resize(self->bytes->size() - qsizetype(self->pub.free_in_buffer));
    }
};

// Everything libjpeg touches, and everything read after a jump back, lives here, outside the frame
// that calls setjmp(), so nothing in that frame changes between setjmp() and the jump.
struct Compression
{
    jpeg_compress_struct cinfo;
    JpegErrorManager errors;
    Destination destination;
    QByteArray bytes;
    std::vector<jpeg_scan_info> scans;
    std::vector<unsigned char> row; // one row of samples from a JpegWriter::Pixel
};

// Where the rows come from: an RGB32 image's scan lines, or a pixel function's samples.
struct Input
{
    const QImage *image;
    const JpegWriter::Pixel *pixel;
    int width;
    int height;
    int components;
    J_COLOR_SPACE space;
};

J_COLOR_SPACE storedSpace(JpegWriter::Stored stored)
{
    switch (stored) {
    case JpegWriter::Stored::Greyscale:
        return JCS_GRAYSCALE;
    case JpegWriter::Stored::Rgb:
        return JCS_RGB;
    case JpegWriter::Stored::YCbCr:
        return JCS_YCbCr;
    case JpegWriter::Stored::Cmyk:
        return JCS_CMYK;
    case JpegWriter::Stored::Ycck:
        return JCS_YCCK;
    }
    return JCS_YCbCr;
}

bool storesInks(JpegWriter::Stored stored)
{
    return stored == JpegWriter::Stored::Cmyk || stored == JpegWriter::Stored::Ycck;
}

// Only trivially destructible objects live in this frame, since libjpeg's errors longjmp into it.
bool compress(Compression *d, const JpegWriter &options, const Input &input)
{
    j_compress_ptr cinfo = &d->cinfo;
    d->errors.install(cinfo);
    if (setjmp(d->errors.jump)) {
        jpeg_destroy_compress(cinfo);
        return false;
    }
    jpeg_create_compress(cinfo);
    d->destination.install(cinfo, &d->bytes);
    cinfo->image_width = JDIMENSION(input.width);
    cinfo->image_height = JDIMENSION(input.height);
    cinfo->input_components = input.components;
    cinfo->in_color_space = input.space;
    jpeg_set_defaults(cinfo);
    jpeg_set_colorspace(cinfo, storedSpace(options.stored));
    jpeg_set_quality(cinfo, options.quality, TRUE);
    if (storesInks(options.stored))
        cinfo->write_Adobe_marker = options.adobeMarker;
    for (int i = 0; i < options.sampling.size() && i < cinfo->num_components; ++i) {
        cinfo->comp_info[i].h_samp_factor = options.sampling[i].width();
        cinfo->comp_info[i].v_samp_factor = options.sampling[i].height();
    }
    cinfo->optimize_coding = options.optimiseHuffman;
    cinfo->arith_code = options.arithmetic;
    cinfo->restart_interval = options.restartInterval;
    cinfo->restart_in_rows = options.restartInRows;
    if (!d->scans.empty()) {
        cinfo->scan_info = d->scans.data();
        cinfo->num_scans = int(d->scans.size());
    } else if (options.progressive) {
        jpeg_simple_progression(cinfo);
    }
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        const int y = int(cinfo->next_scanline);
        JSAMPROW row = nullptr;
        if (input.image) {
            row = const_cast<JSAMPROW>(input.image->constScanLine(y));
        } else {
            row = d->row.data();
            for (int x = 0; x < input.width; ++x)
                (*input.pixel)(x, y, row + size_t(x) * size_t(input.components));
        }
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    jpeg_destroy_compress(cinfo);
    return true;
}

// The state of a transcoding, outside the frame that calls setjmp() as for Compression.
struct Transcoding
{
    jpeg_decompress_struct in;
    jpeg_compress_struct out;
    JpegErrorManager errors;
    Destination destination;
    QByteArray bytes;
    bool outCreated;
    JpegCost::Meter meter;
    JpegCost::Refusal refusal;
    qint64 memory;
    qint64 foreseen;
    qint64 baselineWork;
};

bool transcode(Transcoding *d, QByteArrayView jpeg)
{
    d->in.err = jpeg_std_error(&d->errors.pub);
    d->errors.pub.error_exit = &JpegErrorManager::errorExit;
    d->out.err = &d->errors.pub;
    if (setjmp(d->errors.jump)) {
        if (d->outCreated)
            jpeg_destroy_compress(&d->out);
        jpeg_destroy_decompress(&d->in);
        return false;
    }
    jpeg_create_decompress(&d->in);
    d->meter.install(&d->in);
    const auto size = static_cast<unsigned long>(qMin<quint64>(quint64(jpeg.size()), ULONG_MAX));
    const auto *bytes = reinterpret_cast<const unsigned char *>(jpeg.data());
    // No marker is kept: libjpeg would copy each (a list walked to its end for every one, so a file of
    // many comments takes quadratic time), and how fast a file decodes does not depend on them.
    jpeg_mem_src(&d->in, bytes, size);
    jpeg_read_header(&d->in, TRUE);
    // Refused as the viewer refuses a sheet: by its size, the memory its coefficients take, the work of
    // its scans, before any scan is read.
    const qint64 pixels = qint64(d->in.image_width) * d->in.image_height;
    d->memory = JpegCost::coefficientBytes(&d->in);
    d->meter.allowed = JpegCost::allowedWork(&d->in);
    d->baselineWork = JpegCost::baselineWork(&d->in);
    const auto refuse = [d](JpegCost::Refusal why) {
        d->refusal = why;
        (*d->errors.pub.error_exit)(reinterpret_cast<j_common_ptr>(&d->in));
    };
    if (pixels > SheetLimits::MaxPixels)
        refuse(JpegCost::Refusal::Size);
    if (d->memory > SheetLimits::memoryBudget())
        refuse(JpegCost::Refusal::Memory);
    const auto looked = size_t(qMin<quint64>(size, SheetLimits::maxFileBytes(pixels)));
    d->foreseen = JpegCost::foreseenWork(&d->in, bytes, looked);
    if (d->foreseen > d->meter.allowed)
        refuse(JpegCost::Refusal::Work);
    jvirt_barray_ptr *coefficients = jpeg_read_coefficients(&d->in);
    jpeg_create_compress(&d->out);
    d->outCreated = true;
    d->destination.install(&d->out, &d->bytes);
    jpeg_copy_critical_parameters(&d->in, &d->out);
    // Inks stored inverted or not, as the file says by Adobe's marker or its absence.
    d->out.write_Adobe_marker = d->in.saw_Adobe_marker;
    d->out.restart_in_rows = 1;
    jpeg_write_coefficients(&d->out, coefficients);
    jpeg_finish_compress(&d->out);
    jpeg_destroy_compress(&d->out);
    jpeg_finish_decompress(&d->in);
    jpeg_destroy_decompress(&d->in);
    return true;
}

QByteArray run(const JpegWriter &options, const Input &input, QString *error)
{
    Compression d{};
    for (const JpegWriter::Scan &scan : options.scans) {
        jpeg_scan_info info{};
        info.comps_in_scan = int(scan.components.size()); // libjpeg refuses more than it holds
        for (int i = 0; i < scan.components.size() && i < MAX_COMPS_IN_SCAN; ++i)
            info.component_index[i] = scan.components[i];
        info.Ss = scan.first;
        info.Se = scan.last;
        info.Ah = scan.high;
        info.Al = scan.low;
        d.scans.push_back(info);
    }
    // A wider picture is refused by libjpeg before any row is written.
    if (!input.image)
        d.row.resize(size_t(qBound(0, input.width, int(JPEG_MAX_DIMENSION))) * size_t(input.components));
    if (!compress(&d, options, input)) {
        if (error)
            *error = QString::fromLocal8Bit(d.errors.message);
        return {};
    }
    return d.bytes;
}

} // namespace

QByteArray JpegWriter::write(const QImage &image, QString *error) const
{
    const QImage rgb =
        image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    return run(*this, {&rgb, nullptr, rgb.width(), rgb.height(), 4, RGB32ColorSpace}, error);
}

QByteArray JpegWriter::write(const Pixel &pixel, QString *error) const
{
    const int components = stored == Stored::Greyscale ? 1 : storesInks(stored) ? 4 : 3;
    const J_COLOR_SPACE space = stored == Stored::Greyscale ? JCS_GRAYSCALE
                                : storesInks(stored)        ? JCS_CMYK
                                                            : JCS_RGB;
    return run(*this, {nullptr, &pixel, size.width(), size.height(), components, space}, error);
}

QByteArray JpegWriter::withFrameSize(QByteArray jpeg, int width, int height)
{
    for (qsizetype i = 2; i + 8 < jpeg.size(); ++i) {
        const auto marker = uchar(jpeg[i + 1]);
        if (uchar(jpeg[i]) == 0xFF && marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            qToBigEndian(quint16(height), jpeg.data() + i + 5);
            qToBigEndian(quint16(width), jpeg.data() + i + 7);
            return jpeg;
        }
    }
    return jpeg;
}

QByteArray JpegWriter::withLastScanRepeated(const QByteArray &jpeg, int extra)
{
    const qsizetype scan = jpeg.lastIndexOf("\xFF\xDA");
    const qsizetype end = jpeg.lastIndexOf("\xFF\xD9");
    if (scan < 0 || end < scan)
        return jpeg;
    QByteArray out = jpeg.left(end);
    for (int i = 0; i < extra; ++i)
        out += jpeg.mid(scan, end - scan);
    return out + jpeg.mid(end);
}

QByteArray JpegWriter::withRestartMarkers(QByteArrayView jpeg, QString *error)
{
    Transcoding d{};
    if (!transcode(&d, jpeg)) {
        if (!error)
            return QByteArray();
        const qint64 width = d.in.image_width;
        const qint64 height = d.in.image_height;
        if (d.refusal == JpegCost::Refusal::Size)
            *error = JpegDecoder::tooLargeMessage(QString(), width, height);
        else if (d.refusal == JpegCost::Refusal::Memory)
            *error = JpegDecoder::outOfMemoryMessage(QString(), d.memory, SheetLimits::memoryBudget());
        else if (d.meter.exceeded || d.refusal == JpegCost::Refusal::Work)
            *error =
                JpegDecoder::tooMuchWorkMessage(QString(), qMax(d.foreseen, d.meter.done), d.baselineWork);
        else
            *error = QString::fromLocal8Bit(d.errors.message);
        return QByteArray();
    }
    return d.bytes;
}
