#pragma once

#include "jpegwriter.h"

#include <QImage>
#include <QList>
#include <QPainter>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSize>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

/// Scans made from sheets as a scanner would make them, and how far a fitted sheet is off the
/// original, for citymap-fit's tests and benchmark. Nothing here uses the fit's own code: the
/// scans know where they put the grid, and the offsets are measured by matching the pictures.
namespace FitScans {

/// How a sheet lies on the scanner: `scale` scan pixels per sheet pixel, turned `turn` degrees
/// clockwise, `bed` pixels of grey bed around it, brightness scaled by `gain`, its far corners
/// pulled by `tilt` of its size for a scan that is not flat, and `noise` on every pixel.
struct Placement
{
    double scale = 1;
    double turn = 0;
    int bed = 80;
    double gain = 1;
    double tilt = 0;
    int noise = 0; ///< each channel of each pixel moved by up to this much either way, at random
    QSize bedSize; ///< the whole scan's size, the sheet at the bed's offset; empty: just around the sheet
};

struct Scan
{
    QImage image;
    QTransform sheetToScan;
};

/// The scan of `sheet` placed as `placement` says, drawn with bilinear filtering onto the bed.
inline Scan makeScan(const QImage &sheet, const Placement &placement)
{
    QTransform turned;
    turned.rotate(placement.turn);
    turned.scale(placement.scale, placement.scale);
    const QRectF bounds = turned.mapRect(QRectF(sheet.rect()));
    QTransform toScan =
        turned * QTransform::fromTranslate(placement.bed - bounds.left(), placement.bed - bounds.top());
    if (placement.tilt != 0) {
        const QRectF r(sheet.rect());
        QPolygonF to = toScan.map(QPolygonF({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}));
        const double pull = placement.tilt * r.width() * placement.scale;
        to[1] += QPointF(-pull, pull / 2);
        to[2] += QPointF(-pull, -pull / 2);
        QTransform::quadToQuad(QPolygonF({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}), to,
                               toScan);
    }
    const QRectF area = toScan.mapRect(QRectF(sheet.rect()));
    const QSize size = placement.bedSize.isEmpty() ? QSize(int(std::ceil(area.right())) + placement.bed,
                                                           int(std::ceil(area.bottom())) + placement.bed)
                                                   : placement.bedSize;
    QImage scan(size, QImage::Format_RGB32);
    scan.fill(qRgb(0x8a, 0x8c, 0x88));
    {
        QPainter painter(&scan);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setTransform(toScan);
        painter.drawImage(QPointF(0, 0), sheet);
    }
    if (placement.gain != 1 || placement.noise > 0) {
        quint32 seed = 7;
        for (int y = 0; y < scan.height(); ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(scan.scanLine(y));
            for (int x = 0; x < scan.width(); ++x) {
                const auto c = [&](int v) {
                    seed = seed * 1664525u + 1013904223u;
                    const int shake =
                        placement.noise > 0
                            ? int((seed >> 8) % quint32(2 * placement.noise + 1)) - placement.noise
                            : 0;
                    return std::clamp(int(v * placement.gain + 0.5) + shake, 0, 255);
                };
                line[x] = qRgb(c(qRed(line[x])), c(qGreen(line[x])), c(qBlue(line[x])));
            }
        }
    }
    return {scan, toScan};
}

/// The scan as a JPEG file at `quality`, as a scanner writes it (no restart markers).
inline QByteArray jpegOf(const QImage &scan, int quality = 85)
{
    JpegWriter writer;
    writer.quality = quality;
    return writer.write(scan);
}

/// The grid's outer corners (top-left of А-1, top-right of А-N, bottom-right of В-N, bottom-left of
/// В-1) where the scan put them: `grid` is the grid's rectangle on the sheet.
inline QPolygonF cornersIn(const Scan &scan, const QRectF &grid)
{
    return scan.sheetToScan.map(
        QPolygonF({grid.topLeft(), grid.topRight(), grid.bottomRight(), grid.bottomLeft()}));
}

inline std::vector<float> grey(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::vector<float> out(size_t(rgb.width()) * size_t(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            out[size_t(y) * size_t(rgb.width()) + size_t(x)] = float(qGray(line[x]));
    }
    return out;
}

/// How far the picture around `centre` lies in `fitted` from where it lies in `original`, to a
/// fraction of a pixel: normalised cross-correlation of a square of `half` pixels either side at
/// whole shifts up to `reach`, the peak refined by a parabola through its neighbours.
inline QPointF offsetAt(const QImage &fitted, const QImage &original, QPoint centre, int half = 80,
                        int reach = 6)
{
    const std::vector<float> a = grey(original);
    const std::vector<float> b = grey(fitted);
    const int wa = original.width();
    const int wb = fitted.width();
    const auto score = [&](int dx, int dy) {
        double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
        int n = 0;
        for (int y = centre.y() - half; y < centre.y() + half; ++y) {
            for (int x = centre.x() - half; x < centre.x() + half; ++x) {
                const int bx = x + dx, by = y + dy;
                if (x < 0 || y < 0 || x >= wa || y >= original.height() || bx < 0 || by < 0 || bx >= wb ||
                    by >= fitted.height())
                    continue;
                const double va = a[size_t(y) * size_t(wa) + size_t(x)];
                const double vb = b[size_t(by) * size_t(wb) + size_t(bx)];
                sa += va;
                sb += vb;
                saa += va * va;
                sbb += vb * vb;
                sab += va * vb;
                ++n;
            }
        }
        if (n == 0)
            return -1.0;
        const double cov = sab - sa * sb / n;
        const double var = (saa - sa * sa / n) * (sbb - sb * sb / n);
        return var > 0 ? cov / std::sqrt(var) : -1.0;
    };
    std::vector<double> table(size_t((2 * reach + 1) * (2 * reach + 1)));
    int bx = 0, by = 0;
    double best = -2;
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            const double s = score(dx, dy);
            table[size_t((dy + reach) * (2 * reach + 1) + dx + reach)] = s;
            if (s > best) {
                best = s;
                bx = dx;
                by = dy;
            }
        }
    }
    const auto at = [&](int dx, int dy) {
        if (std::abs(dx) > reach || std::abs(dy) > reach)
            return score(dx, dy);
        return table[size_t((dy + reach) * (2 * reach + 1) + dx + reach)];
    };
    const auto vertex = [](double l, double c, double r) {
        const double d = l - 2 * c + r;
        return d < 0 ? 0.5 * (l - r) / d : 0.0;
    };
    return QPointF(bx + vertex(at(bx - 1, by), best, at(bx + 1, by)),
                   by + vertex(at(bx, by - 1), best, at(bx, by + 1)));
}

/// The offsets at the centres of the cells of a grid of `columns` columns of `rows` rows whose
/// top-left corner is `grid`'s, cells `cell` in size.
inline QList<QPointF> cellOffsets(const QImage &fitted, const QImage &original, const QRect &grid, QSize cell)
{
    QList<QPointF> offsets;
    for (int row = 0; row < grid.height() / cell.height(); ++row) {
        for (int column = 0; column < grid.width() / cell.width(); ++column)
            offsets.append(offsetAt(fitted, original,
                                    QPoint(grid.left() + column * cell.width() + cell.width() / 2,
                                           grid.top() + row * cell.height() + cell.height() / 2)));
    }
    return offsets;
}

inline double largest(const QList<QPointF> &offsets)
{
    double m = 0;
    for (const QPointF &p : offsets)
        m = std::max(m, std::hypot(p.x(), p.y()));
    return m;
}

} // namespace FitScans
