#pragma once

#include <QByteArray>
#include <QImage>

#include <vector>

#include <jpeglib.h>

/// libjpeg-turbo as a plain program uses it, the baseline of the sheet benchmarks: its default error
/// handling, one thread, the window's picture layout (BGRX, as RGB32).
namespace BareDecode {

/// Starts the decode of `bytes`.
inline void start(jpeg_decompress_struct &cinfo, jpeg_error_mgr &err, const QByteArray &bytes)
{
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
}

/// The whole picture, decoded straight into a newly allocated image.
inline QImage picture(const QByteArray &bytes)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    start(cinfo, err, bytes);
    QImage image(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    std::vector<JSAMPROW> rows(cinfo.output_height);
    for (JDIMENSION y = 0; y < cinfo.output_height; ++y)
        rows[y] = image.scanLine(int(y));
    while (cinfo.output_scanline < cinfo.output_height)
        jpeg_read_scanlines(&cinfo, rows.data() + cinfo.output_scanline,
                            cinfo.output_height - cinfo.output_scanline);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image;
}

} // namespace BareDecode
