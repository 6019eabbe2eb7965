#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

/// Encodes the sample sheets as JPEG files in memory with libjpeg, Huffman tables optimised.
class JpegEncoder
{
public:
    /// The JPEG file of an RGB32 `image` at `quality` (1 to 100); an empty array, with libjpeg's
    /// message in `error`, on failure.
    static QByteArray encode(const QImage &image, int quality, QString *error);
};
