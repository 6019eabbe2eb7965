#pragma once

// What decoding a JPEG file costs, in the units SheetLimits bounds: the work of its scans, counted
// from their headers before any is decoded and again as libjpeg goes through them, and the memory the
// decode takes. For the viewer's decodes and for the check tool's transcoding of a sheet.

#include <QtGlobal>

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace JpegCost {

/// Why a file is not decoded.
enum class Refusal { None, Size, Memory, Work };

/// Charges each scan's decoding work as libjpeg starts it, and stops the decode (through the error
/// manager's error_exit, with `exceeded` set) once the file costs more than `allowed`. libjpeg calls the
/// monitor before every row of blocks it reads, so a scan is charged before any of its data is decoded.
struct Meter
{
    jpeg_progress_mgr pub; // first member: libjpeg holds a pointer to it as cinfo->progress
    int chargedScan = 0;
    qint64 done = 0;
    qint64 allowed = 0;
    bool exceeded = false;

    void install(jpeg_decompress_struct *cinfo);
};

/// The work the file whose header `cinfo` has read may cost: SheetLimits::maxDecodingWork() of the
/// blocks a plain baseline file of its frame decodes.
qint64 allowedWork(const jpeg_decompress_struct *cinfo);
/// The plain baseline file's work: what the work factor in messages is counted against.
qint64 baselineWork(const jpeg_decompress_struct *cinfo);

/// The decoding work of the scans in `bytes`, counted as Meter counts it, from their headers alone:
/// the scans' data is only searched for the next marker, so a file whose scans would cost too much is
/// refused before any of it is decoded. A scan header that does not fit the frame counts nothing;
/// libjpeg rejects it, and the meter still counts what libjpeg does decode.
qint64 foreseenWork(const jpeg_decompress_struct *cinfo, const unsigned char *bytes, size_t size);

/// The bytes of the picture in QImage::Format_RGB32.
qint64 pictureBytes(const jpeg_decompress_struct *cinfo);
/// The bytes of the coefficients libjpeg holds for the whole picture: in a decode of a file of several
/// scans (a progressive one), and in every transcoding.
qint64 coefficientBytes(const jpeg_decompress_struct *cinfo);
/// The most memory a decode of the file takes at once: its picture, and the coefficients when it has
/// several scans. libjpeg's own buffers of a few rows are left out.
qint64 decodeBytes(const jpeg_decompress_struct *cinfo);

} // namespace JpegCost
