#include "gridlines.h"

#include "darkness.h"
#include "mapgeometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

double length(QPointF v)
{
    return std::hypot(v.x(), v.y());
}

struct Ridge
{
    bool found = false;
    double offset = 0; ///< across the line, from where it was looked for
    double depth = 0;  ///< how much darker than its darker side
};

/// The ridge nearest the middle of `profile` (samples `step` apart, the middle one at offset 0) that
/// stands out most: its centre of darkness above the lighter of its two sides.
Ridge strongestRidge(const std::vector<float> &profile, double step, int flank)
{
    const int n = int(profile.size());
    const int middle = n / 2;
    Ridge best;
    int at = -1;
    double bestDepth = 0;
    double bestBase = 0;
    for (int i = flank; i < n - flank; ++i) {
        if (profile[size_t(i)] < profile[size_t(i - 1)] || profile[size_t(i)] < profile[size_t(i + 1)])
            continue;
        float left = profile[size_t(i)];
        float right = profile[size_t(i)];
        for (int j = 1; j <= flank; ++j) {
            left = std::min(left, profile[size_t(i - j)]);
            right = std::min(right, profile[size_t(i + j)]);
        }
        const double base = std::max(left, right);
        const double depth = profile[size_t(i)] - base;
        // A ridge farther from the middle must stand out more to win, so that a dark street beside
        // the line does not pull the line off it.
        const double weighted = depth / (1.0 + 0.25 * std::abs(i - middle) * step);
        if (weighted > bestDepth) {
            bestDepth = weighted;
            at = i;
            best.depth = depth;
            bestBase = base;
        }
    }
    if (at < 0 || best.depth <= 0)
        return best;
    const double cut = bestBase + 0.3 * best.depth;
    double sum = 0;
    double moment = 0;
    for (int i = at; i >= 0 && profile[size_t(i)] > cut; --i) {
        sum += profile[size_t(i)] - cut;
        moment += (profile[size_t(i)] - cut) * (i - middle);
    }
    for (int i = at + 1; i < n && profile[size_t(i)] > cut; ++i) {
        sum += profile[size_t(i)] - cut;
        moment += (profile[size_t(i)] - cut) * (i - middle);
    }
    if (sum <= 0)
        return best;
    best.found = true;
    best.offset = moment / sum * step;
    return best;
}

/// The straight line through `points` (total least squares): a point on it and its direction.
bool fitLine(const QList<QPointF> &points, QPointF &through, QPointF &direction)
{
    if (points.size() < 2)
        return false;
    double mx = 0, my = 0;
    for (const QPointF &p : points) {
        mx += p.x();
        my += p.y();
    }
    mx /= double(points.size());
    my /= double(points.size());
    double sxx = 0, syy = 0, sxy = 0;
    for (const QPointF &p : points) {
        const double dx = p.x() - mx;
        const double dy = p.y() - my;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
    through = QPointF(mx, my);
    direction = QPointF(std::cos(angle), std::sin(angle));
    return true;
}

double distanceToLine(QPointF p, QPointF through, QPointF direction)
{
    const QPointF d = p - through;
    return d.x() * -direction.y() + d.y() * direction.x();
}

/// Looks along the scan line from `a` to `b` for a ridge within `window` of it, piece by piece, and
/// fits a line to what it finds: the points kept and the share of pieces they come from.
void measureAlong(const Darkness &darkness, QPointF a, QPointF b, double window, double lineWidth,
                  GridLine &line)
{
    const QPointF along = b - a;
    const double span = length(along);
    line.points.clear();
    line.coverage = 0;
    if (span < 8)
        return;
    const QPointF dir = along / span;
    const QPointF normal(-dir.y(), dir.x());
    const int pieces = std::clamp(int(span / 14), 12, 240);
    const double pieceLength = span / pieces;
    // The line's ends meet the frame's other sides: left out.
    const int first = std::max(1, int(std::ceil(0.015 * pieces)));
    const double step = 0.5;
    const int half = int(std::ceil(window / step));
    const int flank = std::max(3, int(std::ceil((lineWidth + 2.0) / step)));
    std::vector<float> profile(size_t(2 * (half + flank) + 1));
    const double reach = (half + flank) * step;
    QList<QPointF> found;
    QList<double> depths;
    for (int piece = first; piece < pieces - first; ++piece) {
        std::fill(profile.begin(), profile.end(), 0.f);
        const double t0 = piece * pieceLength;
        int samples = 0;
        for (double t = t0 + 0.5; t < t0 + pieceLength; t += 1.0) {
            const QPointF c = a + dir * t;
            for (size_t i = 0; i < profile.size(); ++i) {
                const QPointF p = c + normal * (double(i) * step - reach);
                profile[i] += darkness.sample(p.x(), p.y());
            }
            ++samples;
        }
        if (samples == 0)
            continue;
        for (float &v : profile)
            v /= float(samples);
        const Ridge ridge = strongestRidge(profile, step, flank);
        if (!ridge.found || std::abs(ridge.offset) > window)
            continue;
        found.append(a + dir * (t0 + pieceLength / 2) + normal * ridge.offset);
        depths.append(ridge.depth);
    }
    if (found.size() < 3)
        return;
    // Ridges much fainter than the line's usual ones are something else.
    std::vector<double> sorted(depths.begin(), depths.end());
    std::sort(sorted.begin(), sorted.end());
    const double typical = sorted[sorted.size() / 2];
    QList<QPointF> kept;
    for (qsizetype i = 0; i < found.size(); ++i) {
        if (depths[i] >= std::max(6.0, 0.35 * typical))
            kept.append(found[i]);
    }
    // The strays go in rounds, the spread of what is left setting the bar, until a last round keeps
    // only the points within a fixed distance: a straight printed line is seen within a fraction of a
    // pixel of itself, and ridges scattered at random (noise, a street's edges) must not count as it.
    const double close = std::max(0.75, 0.3 * lineWidth);
    QPointF through, direction;
    for (int round = 0; round < 6 && kept.size() >= 3; ++round) {
        if (!fitLine(kept, through, direction))
            return;
        std::vector<double> off;
        for (const QPointF &p : kept)
            off.push_back(std::abs(distanceToLine(p, through, direction)));
        std::vector<double> s = off;
        std::sort(s.begin(), s.end());
        const double spread = 3.0 * 1.4826 * s[s.size() / 2];
        const bool last = spread <= close;
        const double limit = last ? close : spread;
        QList<QPointF> next;
        for (qsizetype i = 0; i < kept.size(); ++i) {
            if (off[size_t(i)] <= limit)
                next.append(kept[i]);
        }
        const bool settled = next.size() == kept.size();
        kept = next;
        if (last && settled)
            break;
    }
    if (kept.size() < 3 || !fitLine(kept, through, direction))
        return;
    qsizetype near = 0;
    for (const QPointF &p : kept)
        near += std::abs(distanceToLine(p, through, direction)) <= close;
    line.points = kept;
    line.through = through;
    line.direction = direction;
    line.coverage = double(near) / double(pieces - 2 * first);
}

} // namespace

namespace GridLines {

QList<GridLine> measure(const Darkness &darkness, const QTransform &sheetToScan, int columns, double window)
{
    const QRectF grid = MapGrid::gridRect(columns);
    const QPointF centre = sheetToScan.map(grid.center());
    const double scale =
        std::sqrt(std::abs(length(sheetToScan.map(grid.center() + QPointF(1, 0)) - centre) *
                           length(sheetToScan.map(grid.center() + QPointF(0, 1)) - centre)));
    // The sample sheets' lines are 1.5 to 2 sheet pixels wide; the flanks leave room for thicker ones.
    const double lineWidth = std::max(1.0, 2.5 * scale);
    QList<GridLine> lines;
    for (int i = 0; i <= columns; ++i) {
        GridLine line;
        line.vertical = true;
        line.index = i;
        line.sheetPosition = grid.left() + i * MapGrid::ColumnWidth;
        lines.append(line);
    }
    for (int j = 0; j <= MapGrid::RowCount; ++j) {
        GridLine line;
        line.vertical = false;
        line.index = j;
        line.sheetPosition = grid.top() + j * MapGrid::RowHeight;
        lines.append(line);
    }
    for (GridLine &line : lines) {
        const QPointF a = line.vertical ? QPointF(line.sheetPosition, grid.top())
                                        : QPointF(grid.left(), line.sheetPosition);
        const QPointF b = line.vertical ? QPointF(line.sheetPosition, grid.bottom())
                                        : QPointF(grid.right(), line.sheetPosition);
        // First within the window, then once more close around the line found, so that a ridge
        // beside the line is not taken for a piece of it.
        measureAlong(darkness, sheetToScan.map(a), sheetToScan.map(b), window, lineWidth, line);
        if (line.coverage < MinCoverage)
            continue;
        const QPointF pa = sheetToScan.map(a);
        const QPointF pb = sheetToScan.map(b);
        const auto onFitted = [&](QPointF p) {
            const QPointF d = p - line.through;
            const double t = d.x() * line.direction.x() + d.y() * line.direction.y();
            return line.through + line.direction * t;
        };
        GridLine closer = line;
        measureAlong(darkness, onFitted(pa), onFitted(pb), std::max(1.5, lineWidth), lineWidth, closer);
        if (closer.coverage >= MinCoverage)
            line = closer;
    }
    return lines;
}

} // namespace GridLines
