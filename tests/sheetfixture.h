#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

/// A Pictures folder of plain sheets 1..count, each of the real sheet size and a colour of its own,
/// written with Qt's JPEG writer (the program itself only reads JPEG).
class SheetFixture
{
public:
    static constexpr int Width = 1790;
    static constexpr int Height = 1210;

    explicit SheetFixture(int count = 30, QSize size = QSize(Width, Height))
    {
        for (int n = 1; n <= count; ++n)
            write(n, size);
    }
    QString path() const { return m_dir.path(); }
    QString sheet(int n) const { return m_dir.filePath(QString::asprintf("%02d.jpg", n)); }
    void write(int n, QSize size) const
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((n * 37) % 360, 80, 240));
        image.save(sheet(n), "JPG", 50);
    }

private:
    QTemporaryDir m_dir;
};
