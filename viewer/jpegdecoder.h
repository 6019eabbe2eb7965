#pragma once

#include <QByteArrayView>
#include <QImage>

/// Decodes a whole JPEG file held in memory into a picture of its full size, in the format Qt paints
/// fastest. Failures are thrown as CitymapError "JPEG error #<n>" with libjpeg's own message code;
/// damage the decoder works around (warnings, data cut short after a valid header) is not a failure.
class JpegDecoder
{
public:
    /// Progressive files may not have more scans than this: each scan can cost a pass over the whole
    /// picture, so a file repeating scans could keep the window busy for hours.
    static constexpr int MaxScans = 1000;

    /// The picture in QImage::Format_RGB32. Refused before any pixel memory is allocated: a header
    /// libjpeg itself rejects, or a picture larger than QImageReader::allocationLimit() allows, or a
    /// file with more than MaxScans scans (the last two as JERR_IMAGE_TOO_BIG).
    static QImage decode(QByteArrayView jpegData);
};
