#include "jpegsupport.h"

#include <QtEndian>

void JpegPixels::cmykToRgb(uchar *row, JDIMENSION width, bool inverted)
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
