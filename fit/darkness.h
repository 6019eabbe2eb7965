#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

/// How dark each pixel of a scan is, 0 for white paper to 255 for black ink: 255 less the pixel's
/// lowest channel, so that coloured lines count as dark as grey ones of the same depth. The grid
/// finder works on it, at the scan's size and reduced by whole factors.
class Darkness
{
public:
    Darkness() = default;
    /// The darkness of `scan` (any format Qt converts to RGB32).
    explicit Darkness(const QImage &scan);

    int width() const { return m_width; }
    int height() const { return m_height; }
    float at(int x, int y) const { return float(m_values[size_t(y) * size_t(m_width) + size_t(x)]); }

    /// The darkness at the continuous point (`x`, `y`), pixel (i, j) covering [i, i + 1) × [j, j + 1),
    /// interpolated linearly between pixel centres; 0 outside the scan.
    float sample(double x, double y) const;

    /// Each `factor` × `factor` block averaged (and rounded) into one pixel; a partial block at the
    /// right or bottom edge is left out.
    Darkness reduced(int factor) const;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint8_t> m_values; // a byte a pixel: a scan of the viewer's largest size takes 256 MiB
};
