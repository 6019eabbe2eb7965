/*
 * Turns a scan into one darkness byte per pixel, stored row after row, which sample() reads
 * between pixels and reduced() averages into a smaller copy.
 */
#include "darkness.h"

#include <algorithm>
#include <cmath>

Darkness::Darkness(const QImage &scan)
{
    const QImage rgb = scan.format() == QImage::Format_RGB32 || scan.format() == QImage::Format_ARGB32
                           ? scan
                           : scan.convertToFormat(QImage::Format_RGB32);
    m_width = rgb.width();
    m_height = rgb.height();
    m_values.resize(size_t(m_width) * size_t(m_height));
    for (int y = 0; y < m_height; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        std::uint8_t *out = m_values.data() + size_t(y) * size_t(m_width);
        for (int x = 0; x < m_width; ++x) {
            const QRgb p = line[x];
            // The weakest channel decides, so coloured ink can count as much as black: white gives
            // 0, black 255 and pure red (255, 0, 0) also 255.
            out[x] = std::uint8_t(255 - std::min({qRed(p), qGreen(p), qBlue(p)}));
        }
    }
}

float Darkness::sample(double x, double y) const
{
    // Pixel centres lie at half coordinates: x = 0.5 is the middle of column 0.
    const double fx = x - 0.5;
    const double fy = y - 0.5;
    // Written as a negation so that NaN also returns 0, as does an empty image.
    if (!(fx >= 0 && fy >= 0 && fx <= m_width - 1 && fy <= m_height - 1))
        return 0;
    // Stopping one short of the last column keeps x1 a real neighbour: at width 10, fx = 9 gives
    // x0 = 8 and ax = 1.
    const int x0 = std::min(int(fx), m_width - 2 < 0 ? 0 : m_width - 2);
    const int y0 = std::min(int(fy), m_height - 2 < 0 ? 0 : m_height - 2);
    const int x1 = std::min(x0 + 1, m_width - 1);
    const int y1 = std::min(y0 + 1, m_height - 1);
    const float ax = float(fx - x0);
    const float ay = float(fy - y0);
    const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * ax;
    const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * ax;
    return top + (bottom - top) * ay;
}

Darkness Darkness::reduced(int factor) const
{
    if (factor <= 1)
        return *this;
    Darkness out;
    // Columns and rows that do not fill a block are dropped: width 10 by factor 4 gives 2.
    out.m_width = m_width / factor;
    out.m_height = m_height / factor;
    out.m_values.assign(size_t(out.m_width) * size_t(out.m_height), 0);
    const int count = factor * factor;
    std::vector<int> row(size_t(out.m_width));
    for (int y = 0; y < out.m_height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int dy = 0; dy < factor; ++dy) {
            const std::uint8_t *in = m_values.data() + size_t(y * factor + dy) * size_t(m_width);
            for (int x = 0; x < out.m_width; ++x) {
                int sum = 0;
                for (int dx = 0; dx < factor; ++dx)
                    sum += in[x * factor + dx];
                row[size_t(x)] += sum;
            }
        }
        std::uint8_t *o = out.m_values.data() + size_t(y) * size_t(out.m_width);
        // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) / 4 =
        // 3.
        for (int x = 0; x < out.m_width; ++x)
            o[x] = std::uint8_t((row[size_t(x)] + count / 2) / count);
    }
    return out;
}
