#include "jpegdecoder.h"

#include "citymaperror.h"

#include <QImageReader>

#include <csetjmp>
#include <cstdio>
#include <limits>

#include <jpeglib.h>

#include <jerror.h>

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
};

// Everything libjpeg touches lives here, outside the frame that calls setjmp(), so nothing in that
// frame changes between setjmp() and the jump back.
struct Decompression
{
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    jpeg_progress_mgr progress;
};

void stopOnTooManyScans(j_common_ptr common)
{
    const auto *cinfo = reinterpret_cast<j_decompress_ptr>(common);
    if (cinfo->input_scan_number > JpegDecoder::MaxScans)
        ERREXIT1(common, JERR_IMAGE_TOO_BIG, JpegDecoder::MaxScans);
}

bool exceedsAllocationLimit(JDIMENSION width, JDIMENSION height)
{
    const quint64 limitMb = quint64(qMax(QImageReader::allocationLimit(), 0));
    return limitMb != 0 && quint64(width) * 4 * height > (limitMb << 20);
}

// The pixel memory for the decoder's rows, or nullptr when it cannot be had.
uchar *allocatePicture(QImage *picture, JDIMENSION width, JDIMENSION height)
{
    *picture = QImage(int(width), int(height), QImage::Format_RGB32);
    return picture->isNull() ? nullptr : picture->bits();
}

// Only trivially destructible objects live in this frame, since libjpeg's errors longjmp into it.
bool decompress(Decompression *d, const unsigned char *bytes, unsigned long size, QImage *picture)
{
    j_decompress_ptr cinfo = &d->cinfo;
    d->errors.install(cinfo);
    if (setjmp(d->errors.jump)) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    jpeg_create_decompress(cinfo);
    d->progress.progress_monitor = &stopOnTooManyScans;
    cinfo->progress = &d->progress;
    jpeg_mem_src(cinfo, bytes, size);
    jpeg_read_header(cinfo, TRUE);
    cinfo->out_color_space = RGB32ColorSpace;
    jpeg_calc_output_dimensions(cinfo);
    if (exceedsAllocationLimit(cinfo->output_width, cinfo->output_height))
        ERREXIT1(cinfo, JERR_IMAGE_TOO_BIG, JPEG_MAX_DIMENSION);
    uchar *const bits = allocatePicture(picture, cinfo->output_width, cinfo->output_height);
    if (!bits)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    const size_t stride = size_t(cinfo->output_width) * 4;

    jpeg_start_decompress(cinfo);
    JSAMPROW rows[RowsPerRead];
    while (cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION count = qMin<JDIMENSION>(RowsPerRead, cinfo->output_height - cinfo->output_scanline);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = bits + (cinfo->output_scanline + i) * stride;
        if (jpeg_read_scanlines(cinfo, rows, count) == 0)
            ERREXIT(cinfo, JERR_INPUT_EOF);
    }
    // No jpeg_finish_decompress(): every row is in, and whatever follows the last scan must not fail
    // a picture that is already complete.
    jpeg_destroy_decompress(cinfo);
    return true;
}

} // namespace

QImage JpegDecoder::decode(QByteArrayView jpegData)
{
    if constexpr (sizeof(unsigned long) < sizeof(qsizetype)) {
        if (quint64(jpegData.size()) > std::numeric_limits<unsigned long>::max())
            throw CitymapError(QStringLiteral("JPEG error #%1").arg(int(JERR_IMAGE_TOO_BIG)));
    }
    Decompression d{};
    QImage picture;
    if (!decompress(&d, reinterpret_cast<const unsigned char *>(jpegData.data()),
                    static_cast<unsigned long>(jpegData.size()), &picture))
        throw CitymapError(QStringLiteral("JPEG error #%1").arg(d.errors.pub.msg_code));
    return picture;
}
