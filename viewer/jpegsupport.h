#pragma once

// What the one-pass JPEG decode (jpegdecoder.cpp) and the banded one (jpegbands.cpp) share: the output
// layout, libjpeg's error manager and the CMYK conversion. Internal to the viewer.

#include "jpegcost.h"

#include <QImage>

#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

// libjpeg-turbo promises 0xFF in the fourth byte only for the ...A layouts (for ...X it is left
// undefined), and Format_RGB32 needs 0xFF there; the byte order follows the machine's words.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE RGB32ColorSpace = JCS_EXT_BGRA;
#else
constexpr J_COLOR_SPACE RGB32ColorSpace = JCS_EXT_ARGB;
#endif

constexpr int RowsPerRead = 16;

/// libjpeg's error manager for one decompression. libjpeg reports a fatal error by calling
/// error_exit, which must not return: we jump back to the setjmp() of the decoding frame, and the message
/// code stays in `pub.msg_code` for the error text. Warnings and trace messages are dropped, which is
/// how damaged image data gets shown as far as it decodes.
struct JpegErrorManager
{
    jpeg_error_mgr pub; // first member: libjpeg holds a pointer to it as cinfo->err
    std::jmp_buf jump;
    JpegCost::Refusal refusal = JpegCost::Refusal::None; // why the jump refuses a sheet whose data is fine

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
    [[noreturn]] static void refuse(j_common_ptr cinfo, JpegCost::Refusal why)
    {
        reinterpret_cast<JpegErrorManager *>(cinfo->err)->refusal = why;
        errorExit(cinfo);
    }
};

namespace JpegPixels {

/// Maps a new picture's pages in on the thread pool, from the top down, while this thread decodes into
/// them: a fresh page costs a fault the first time it is written, which for a large sheet is about as
/// long as decoding it, and the faults taken side by side come off the decode's time. The pages are
/// mapped without being written (MADV_POPULATE_WRITE), so whatever the decoder has written already
/// stays. Idle for a picture under a few MiB, or without such threads or such a call.
class PageFiller
{
public:
    PageFiller() = default;
    /// Stops the filling and waits for the threads to be done with the picture.
    ~PageFiller() { stop(); }
    PageFiller(const PageFiller &) = delete;
    PageFiller &operator=(const PageFiller &) = delete;

    void start(uchar *bits, size_t bytes) noexcept;
    void stop();

private:
    struct Work;
    std::shared_ptr<Work> m_work;
};

/// Turns rows decoded as CMYK into Format_RGB32 in place. Adobe's files, the ones that carry its
/// marker, store the inks inverted (0 is full ink), as Photoshop writes them.
void cmykToRgb(uchar *row, JDIMENSION width, bool inverted);

} // namespace JpegPixels
