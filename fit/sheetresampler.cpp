/*
 * Turns a scan into a sheet by walking the sheet's pixels and looking each one up in the scan, so
 * no sheet pixel is left unfilled. The caller takes the paper's colour first and hands it to the
 * resampling, which uses it wherever the map leads off the scan. A fine scan is first shrunk by a
 * whole factor, and the map is shrunk with it, so the interpolation deals with a scale near one.
 * Both steps need the same sheet-to-scan map.
 */
#include "sheetresampler.h"

#include "mapgeometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>
#include <vector>

namespace {

/// Keys' cubic convolution weights (a = -0.5) for the four samples around a point `t` (0 ... 1) past
/// the second.
std::array<float, 4> cubicWeights(float t)
{
    // The samples lie at distances 1 + t, t, 1 - t and 2 - t; `near` serves distances up to 1 and
    // `far` those from 1 to 2. The weights add up to 1: t = 0 gives 0, 1, 0, 0, and t = 0.5 gives
    // -0.0625, 0.5625, 0.5625, -0.0625.
    constexpr float A = -0.5f;
    const auto near = [](float x) { return ((A + 2) * x - (A + 3)) * x * x + 1; };
    const auto far = [](float x) { return ((A * x - 5 * A) * x + 8 * A) * x - 4 * A; };
    return {far(1 + t), near(t), near(1 - t), far(2 - t)};
}

/// `scan` averaged over blocks of `factor` × `factor` pixels (a partial block at the edges averaged
/// over what it holds).
QImage averagedDown(const QImage &scan, int factor)
{
    // Rounded up so the last partial block keeps a pixel: width 10 with factor 4 gives 3 blocks,
    // the last 2 pixels wide.
    const int w = (scan.width() + factor - 1) / factor;
    const int h = (scan.height() + factor - 1) / factor;
    QImage out(w, h, QImage::Format_RGB32);
    // One row of blocks is summed at a time, so the scan is read line by line in memory order.
    std::vector<int> sum(size_t(w) * 3);
    std::vector<int> count(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        std::fill(sum.begin(), sum.end(), 0);
        std::fill(count.begin(), count.end(), 0);
        for (int sy = y * factor; sy < std::min(scan.height(), (y + 1) * factor); ++sy) {
            const QRgb *in = reinterpret_cast<const QRgb *>(scan.constScanLine(sy));
            for (int x = 0; x < w; ++x) {
                const int end = std::min(scan.width(), (x + 1) * factor);
                int r = 0, g = 0, b = 0;
                for (int sx = x * factor; sx < end; ++sx) {
                    r += qRed(in[sx]);
                    g += qGreen(in[sx]);
                    b += qBlue(in[sx]);
                }
                sum[3 * size_t(x)] += r;
                sum[3 * size_t(x) + 1] += g;
                sum[3 * size_t(x) + 2] += b;
                // Counts the pixels really added, which are fewer in blocks cut off by the right
                // or bottom edge.
                count[size_t(x)] += end - x * factor;
            }
        }
        QRgb *o = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Adding n / 2 rounds to the nearest value instead of down: a sum of 10 over 4 pixels
            // gives (10 + 2) / 4 = 3.
            const int n = std::max(1, count[size_t(x)]);
            o[x] = qRgb((sum[3 * size_t(x)] + n / 2) / n, (sum[3 * size_t(x) + 1] + n / 2) / n,
                        (sum[3 * size_t(x) + 2] + n / 2) / n);
        }
    }
    return out;
}

// The root of the area that one unit square at `p` covers after mapping, so turning does not
// change it. Steps mapped to (3, 0) and (0, 2) give √6, about 2.45. abs() allows for a map that
// mirrors.
double scaleAt(const QTransform &t, QPointF p)
{
    const QPointF o = t.map(p);
    const QPointF dx = t.map(p + QPointF(1, 0)) - o;
    const QPointF dy = t.map(p + QPointF(0, 1)) - o;
    return std::sqrt(std::abs(dx.x() * dy.y() - dx.y() * dy.x()));
}

} // namespace

namespace SheetResampler {

QImage resample(const QImage &scanImage, const QTransform &sheetToScan, QSize size, QRgb paper)
{
    const QImage scan = scanImage.convertToFormat(QImage::Format_RGB32);
    // Measured at the sheet's centre and cut to a whole number: 2.9 averages by 2, while anything
    // under 2 leaves the scan as it is.
    const int factor = std::max(1, int(scaleAt(sheetToScan, QPointF(size.width() / 2.0, size.height() / 2.0))));
    const QImage source = factor > 1 ? averagedDown(scan, factor) : scan;
    // QTransform products apply the left factor first: sheet to scan, then scan to the shrunken
    // copy.
    const QTransform toSource = sheetToScan * QTransform::fromScale(1.0 / factor, 1.0 / factor);
    // The edges come from the scan and not from the copy, whose size is rounded up: 10 pixels by 4
    // end at 2.5, though the copy is 3 wide.
    const double limitX = double(scan.width()) / factor;
    const double limitY = double(scan.height()) / factor;
    const int sw = source.width();
    const int sh = source.height();

    QImage out(size, QImage::Format_RGB32);
    // Run by several threads at once: each call writes only its own rows of `out` and just reads
    // the rest.
    const auto rows = [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            QRgb *o = reinterpret_cast<QRgb *>(out.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                // The half steps take the middle of the sheet pixel, not its corner.
                const QPointF at = toSource.map(QPointF(x + 0.5, y + 0.5));
                // Written as a negated "inside" test so that a coordinate that is not a number
                // also gets the paper's colour.
                if (!(at.x() >= 0 && at.y() >= 0 && at.x() <= limitX && at.y() <= limitY)) {
                    o[x] = paper;
                    continue;
                }
                // Pixel centres lie at halves, so 10.5 becomes 10 with t = 0 and takes that pixel
                // unchanged. floor() matters near the edge: 0.2 becomes -0.3, giving index -1 and
                // t = 0.7, where a cast would give index 0 and a negative t.
                const double fx = at.x() - 0.5;
                const double fy = at.y() - 0.5;
                const int ix = int(std::floor(fx));
                const int iy = int(std::floor(fy));
                const std::array<float, 4> wx = cubicWeights(float(fx - ix));
                const std::array<float, 4> wy = cubicWeights(float(fy - iy));
                float r = 0, g = 0, b = 0;
                for (int j = 0; j < 4; ++j) {
                    // Samples beyond the edge repeat the outermost row or column, so the weights
                    // still add up to 1.
                    const int sy = std::clamp(iy - 1 + j, 0, sh - 1);
                    const QRgb *line = reinterpret_cast<const QRgb *>(source.constScanLine(sy));
                    float lr = 0, lg = 0, lb = 0;
                    for (int i = 0; i < 4; ++i) {
                        const QRgb p = line[std::clamp(ix - 1 + i, 0, sw - 1)];
                        lr += wx[size_t(i)] * float(qRed(p));
                        lg += wx[size_t(i)] * float(qGreen(p));
                        lb += wx[size_t(i)] * float(qBlue(p));
                    }
                    r += wy[size_t(j)] * lr;
                    g += wy[size_t(j)] * lg;
                    b += wy[size_t(j)] * lb;
                }
                // The negative weights can push a sum below 0 or above 255 beside a sharp edge.
                const auto channel = [](float v) { return std::clamp(int(std::lround(v)), 0, 255); };
                o[x] = qRgb(channel(r), channel(g), channel(b));
            }
        }
    };
    // Bands of rows side by side: a four-column sheet takes some 130 ms on one core, 30 ms on eight.
    const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    std::vector<std::thread> pool;
    // Rounded up so the bands cover every row: 10 rows on 8 threads give bands of 2, and the last
    // three threads get nothing to do.
    const int band = (size.height() + threads - 1) / threads;
    for (int t = 0; t < threads; ++t) {
        const int from = t * band;
        const int to = std::min(size.height(), from + band);
        if (from < to)
            pool.emplace_back(rows, from, to);
    }
    // The threads use this function's locals by reference, so they must end before it returns;
    // destroying an unjoined thread would also terminate the program.
    for (std::thread &t : pool)
        t.join();
    return out;
}

QRgb paperColour(const QImage &scan, const QTransform &sheetToScan, int columns)
{
    const QRectF grid = MapGrid::gridRect(columns);
    std::array<std::vector<int>, 3> channels;
    // A ring from 8 to 30 sheet pixels outside the frame, clear of the frame line itself.
    for (double inset = 8; inset <= 30; inset += 2) {
        const QRectF ring = grid.adjusted(-inset, -inset, inset, inset);
        const double perimeter = 2 * (ring.width() + ring.height());
        // `t` is the distance walked clockwise from the ring's top left corner, a sample every 3
        // sheet pixels; each branch subtracts the sides already passed.
        for (double t = 0; t < perimeter; t += 3) {
            QPointF p;
            if (t < ring.width())
                p = QPointF(ring.left() + t, ring.top());
            else if (t < ring.width() + ring.height())
                p = QPointF(ring.right(), ring.top() + t - ring.width());
            else if (t < 2 * ring.width() + ring.height())
                p = QPointF(ring.right() - (t - ring.width() - ring.height()), ring.bottom());
            else
                p = QPointF(ring.left(), ring.bottom() - (t - 2 * ring.width() - ring.height()));
            const QPointF s = sheetToScan.map(p);
            // floor() keeps -0.4 out as -1, where a cast would turn it into column 0.
            const int x = int(std::floor(s.x()));
            const int y = int(std::floor(s.y()));
            if (x < 0 || y < 0 || x >= scan.width() || y >= scan.height())
                continue;
            const QRgb c = scan.pixel(x, y);
            channels[0].push_back(qRed(c));
            channels[1].push_back(qGreen(c));
            channels[2].push_back(qBlue(c));
        }
    }
    // The channels grow together, so one size stands for all three.
    if (channels[0].size() < 50)
        return qRgb(255, 255, 255);
    std::array<int, 3> median{};
    for (size_t i = 0; i < 3; ++i) {
        std::vector<int> &v = channels[i];
        // nth_element puts only the middle value in its place, which is cheaper than a full sort.
        // With an even count it is the upper of the two middle values: index 25 of 50. A few dark
        // marks in the margin hardly move it, as they would an average.
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        median[i] = v[v.size() / 2];
    }
    return qRgb(median[0], median[1], median[2]);
}

} // namespace SheetResampler
