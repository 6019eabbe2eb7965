#include "windowicon.h"

#include <QImage>
#include <QPixmap>
#include <QResource>

QIcon WindowIcon::load()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QResource pixels(QStringLiteral(":/icons/citymap-%1.argb").arg(size));
        const QByteArray bytes = pixels.uncompressedData();
        if (bytes.size() != qsizetype(size) * size * 4)
            continue;
        // A copy: the pixmap may keep using an image's pixels, and these go with `bytes`.
        const QImage image = QImage(reinterpret_cast<const uchar *>(bytes.constData()), size, size,
                                    QImage::Format_ARGB32_Premultiplied)
                                 .copy();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
