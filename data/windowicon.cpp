#include "windowicon.h"

#include <QDir>
#include <QImage>
#include <QPixmap>

#include <algorithm>

QIcon WindowIcon::load()
{
    // The resource folder holds just the window icon's sizes, as data/CMakeLists.txt lists them.
    QList<QImage> images;
    for (const QFileInfo &file : QDir(QStringLiteral(":/window-icon")).entryInfoList(QDir::Files)) {
        const QImage image(file.filePath());
        if (!image.isNull())
            images.append(image);
    }
    // Smallest first, as the sizes are listed.
    std::sort(images.begin(), images.end(),
              [](const QImage &a, const QImage &b) { return a.width() < b.width(); });
    QIcon icon;
    for (const QImage &image : images)
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}
