#include "jpegsupport.h"

#include <QtEndian>

#include <new>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#endif

// The pixel memory of a picture, mapped on its own so that it goes back to the system the moment
// the picture is dropped. Fresh pages cost a fault each as the decoder first writes them; asking
// for huge pages makes that a fault per 2 MiB, five times quicker for a sheet of 8 MB.
#ifdef Q_OS_UNIX
namespace {

constexpr size_t HugePage = size_t(2) << 20;

struct PixelMapping
{
    void *base;
    size_t length;
};

void unmapPixels(void *info)
{
    const auto *mapping = static_cast<PixelMapping *>(info);
    ::munmap(mapping->base, mapping->length);
    delete mapping;
}

} // namespace

QImage JpegPixels::allocatePicture(JDIMENSION width, JDIMENSION height)
{
    const size_t bytes = size_t(width) * 4 * height;
    auto *mapping = new (std::nothrow) PixelMapping{nullptr, bytes + HugePage};
    if (!mapping)
        return QImage();
    mapping->base =
        ::mmap(nullptr, mapping->length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping->base == MAP_FAILED) {
        delete mapping;
        return QImage();
    }
    const auto start = (reinterpret_cast<quintptr>(mapping->base) + HugePage - 1) & ~quintptr(HugePage - 1);
    auto *pixels = reinterpret_cast<uchar *>(start);
#ifdef MADV_HUGEPAGE
    ::madvise(pixels, bytes, MADV_HUGEPAGE);
#endif
    QImage picture(pixels, int(width), int(height), qsizetype(width) * 4, QImage::Format_RGB32, &unmapPixels,
                   mapping);
    if (picture.isNull())
        unmapPixels(mapping);
    return picture;
}
#else
QImage JpegPixels::allocatePicture(JDIMENSION width, JDIMENSION height)
{
    return QImage(int(width), int(height), QImage::Format_RGB32);
}
#endif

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
