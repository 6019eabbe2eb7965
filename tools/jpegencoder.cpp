/*
 * Compresses a 32-bit image row by row through libjpeg into a heap buffer, then copies that into
 * the returned array. A fatal libjpeg error formats its message and jumps back into encode(),
 * which reports it and returns an empty array.
 */
#include "jpegencoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

/// libjpeg's error exit, turned into a jump back to the caller with the message kept.
struct JpegErrorManager
{
    // Must stay first: errorExit() casts libjpeg's pointer to this member back to the whole
    // struct.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];

    static void errorExit(j_common_ptr info)
    {
        auto *self = reinterpret_cast<JpegErrorManager *>(info->err);
        (*info->err->format_message)(info, self->message);
        // libjpeg requires that its error exit never return.
        std::longjmp(self->jump, 1);
    }
};

} // namespace

QByteArray JpegEncoder::encode(const QImage &image, int quality, QString *error)
{
    jpeg_compress_struct info;
    JpegErrorManager err;
    info.err = jpeg_std_error(&err.base);
    // Set after jpeg_std_error(), which fills in every handler.
    err.base.error_exit = &JpegErrorManager::errorExit;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        *error = QString::fromLocal8Bit(err.message);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    // Reads in_color_space, and resets quality and Huffman settings, so it sits between them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines() advances next_scanline, which ends the loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Deep copy, so the buffer can be freed.
    QByteArray bytes(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}
