#include "gridfinder.h"

#include "darkness.h"
#include "mapgeometry.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

constexpr double RowToColumn = double(MapGrid::RowHeight) / MapGrid::ColumnWidth;
constexpr double Degree = M_PI / 180;

/// A pixel darker than both its neighbours `gap` pixels away on either side, across (dx, dy).
float ridge(const Darkness &d, int x, int y, int dx, int dy)
{
    float best = 0;
    for (int gap = 2; gap <= 3; ++gap) {
        const float c = d.at(x, y);
        const float r = std::min(c - d.at(x - gap * dx, y - gap * dy), c - d.at(x + gap * dx, y + gap * dy));
        best = std::max(best, r);
    }
    return best;
}

struct RidgePoint
{
    float x, y, strength;
};

/// The ridges' strength summed along lines across `u` = x cos + y sin (vertical lines, `across` true)
/// or `v` = -x sin + y cos, in bins of `binWidth` starting at `origin`.
std::vector<double> profile(const std::vector<RidgePoint> &points, double turn, bool across, double origin,
                            double binWidth, int bins)
{
    std::vector<double> p(size_t(bins) + 2, 0.0);
    const double c = std::cos(turn * Degree);
    const double s = std::sin(turn * Degree);
    for (const RidgePoint &r : points) {
        const double u = across ? r.x * c + r.y * s : -r.x * s + r.y * c;
        const double at = (u - origin) / binWidth - 0.5;
        const int b = int(std::floor(at));
        if (b < 0 || b + 1 >= bins)
            continue;
        const double f = at - b;
        p[size_t(b)] += r.strength * (1 - f);
        p[size_t(b + 1)] += r.strength * f;
    }
    p.resize(size_t(bins));
    return p;
}

double sharpness(const std::vector<double> &p)
{
    double sum = 0;
    for (double v : p)
        sum += v * v;
    return sum;
}

/// Equally spaced lines in a profile: the first at bin `first`, `gaps` gaps of `spacing` bins.
struct Comb
{
    double score = 0;
    double first = 0;
    double spacing = 0;
};

/// The best-scoring distinct combs of `gaps` + 1 teeth in `p` whose span is at least `minSpan` bins:
/// each tooth's value the profile's highest within a bin of it, the score weighing the weakest tooth
/// as much as all of them, so that a few strong streets do not make a grid.
std::vector<Comb> combs(const std::vector<double> &p, int gaps, double minSpan, size_t keep)
{
    const int n = int(p.size());
    std::vector<double> near(size_t(n), 0.0);
    for (int i = 0; i < n; ++i)
        near[size_t(i)] = std::max({p[size_t(i)], i > 0 ? p[size_t(i - 1)] : 0.0, i + 1 < n ? p[size_t(i + 1)] : 0.0});
    std::vector<Comb> best;
    const double minSpacing = std::max(6.0, minSpan / gaps);
    for (double spacing = minSpacing; spacing * gaps < n - 1; spacing += 0.25) {
        for (int first = 0; first + spacing * gaps < n - 1; ++first) {
            double sum = 0;
            double weakest = 1e300;
            for (int t = 0; t <= gaps; ++t) {
                const double v = near[size_t(std::lround(first + t * spacing))];
                sum += v;
                weakest = std::min(weakest, v);
            }
            const double score = sum + (gaps + 1) * weakest;
            if (best.size() == keep && score <= best.back().score)
                continue;
            const double last = first + gaps * spacing;
            auto same = std::find_if(best.begin(), best.end(), [&](const Comb &c) {
                return std::abs(c.first - first) <= 3 && std::abs(c.first + gaps * c.spacing - last) <= 3;
            });
            if (same != best.end()) {
                if (score <= same->score)
                    continue;
                best.erase(same);
            }
            const Comb comb{score, double(first), spacing};
            best.insert(std::upper_bound(best.begin(), best.end(), comb,
                                         [](const Comb &a, const Comb &b) { return a.score > b.score; }),
                        comb);
            if (best.size() > keep)
                best.pop_back();
        }
    }
    return best;
}

/// Whether a line like the grid's runs one column's width beyond the grid on either side, as when a
/// sheet has more columns than it was said to: lines 0 to N of a wider grid are a grid of N columns too.
bool lineBeyond(const Darkness &scan, const QTransform &sheetToScan, int columns, double window)
{
    const QTransform left = QTransform::fromTranslate(-MapGrid::ColumnWidth, 0) * sheetToScan;
    const QTransform right = QTransform::fromTranslate(double(columns) * MapGrid::ColumnWidth, 0) * sheetToScan;
    constexpr double Seen = 0.8;
    return GridLines::measure(scan, left, 1, window).at(0).coverage >= Seen ||
           GridLines::measure(scan, right, 1, window).at(1).coverage >= Seen;
}

} // namespace

std::optional<GridFinder::Found> GridFinder::find(const Darkness &scan, int columns, QString *why)
{
    const auto fail = [&](const QString &reason) {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (scan.width() < 64 || scan.height() < 64)
        return fail(QStringLiteral("the scan is too small"));

    // A reduced copy of about 1500 pixels on its longer side for the search; the lines are measured
    // in the full scan.
    const int factor = std::max(1, std::max(scan.width(), scan.height()) / 1500);
    const Darkness small = scan.reduced(factor);

    // The ridges across each direction, at the centres of the reduced pixels in scan pixels.
    std::vector<RidgePoint> acrossX, acrossY;
    for (int y = 3; y + 3 < small.height(); ++y) {
        for (int x = 3; x + 3 < small.width(); ++x) {
            const float cx = float((x + 0.5) * factor);
            const float cy = float((y + 0.5) * factor);
            const float rx = ridge(small, x, y, 1, 0);
            if (rx > 4)
                acrossX.push_back({cx, cy, rx});
            const float ry = ridge(small, x, y, 0, 1);
            if (ry > 4)
                acrossY.push_back({cx, cy, ry});
        }
    }

    // The turn is where the lines' profiles are sharpest: first in steps of a fifth of a degree over
    // the strong ridges alone, then finely around the best step over all of them. (The directions of
    // the scan's edges would be quicker, but a JPEG's blocks add edges along the scan's own axes.)
    const double diagonal = std::hypot(scan.width(), scan.height());
    const int bins = int(std::ceil(2 * diagonal / factor)) + 4;
    const double origin = -diagonal;
    std::vector<RidgePoint> strongX, strongY;
    std::copy_if(acrossX.begin(), acrossX.end(), std::back_inserter(strongX),
                 [](const RidgePoint &r) { return r.strength > 12; });
    std::copy_if(acrossY.begin(), acrossY.end(), std::back_inserter(strongY),
                 [](const RidgePoint &r) { return r.strength > 12; });
    const auto sharpestTurn = [&](const std::vector<RidgePoint> &xs, const std::vector<RidgePoint> &ys,
                                  double from, double to, double step) {
        double best = from;
        double bestSharpness = -1;
        for (double t = from; t <= to + 1e-9; t += step) {
            const double s = sharpness(profile(xs, t, true, origin, factor, bins)) +
                             sharpness(profile(ys, t, false, origin, factor, bins));
            if (s > bestSharpness) {
                bestSharpness = s;
                best = t;
            }
        }
        return best;
    };
    const double rough = sharpestTurn(strongX, strongY, -MaxTurn, MaxTurn, 0.2);
    const double turn = sharpestTurn(acrossX, acrossY, rough - 0.2, rough + 0.2, 0.025);
    const std::vector<double> pu = profile(acrossX, turn, true, origin, factor, bins);
    const std::vector<double> pv = profile(acrossY, turn, false, origin, factor, bins);

    // Only the stretch of each profile the scan covers is searched.
    const auto trimmed = [&](const std::vector<double> &p, int &start) {
        int a = 0, b = int(p.size()) - 1;
        while (a < b && p[size_t(a)] == 0)
            ++a;
        while (b > a && p[size_t(b)] == 0)
            --b;
        start = a;
        return std::vector<double>(p.begin() + a, p.begin() + b + 1);
    };
    int startU = 0, startV = 0;
    const std::vector<double> tu = trimmed(pu, startU);
    const std::vector<double> tv = trimmed(pv, startV);
    constexpr size_t Kept = 12;
    const std::vector<Comb> cu = combs(tu, columns, 0.15 * double(tu.size()), Kept);
    const std::vector<Comb> cv = combs(tv, MapGrid::RowCount, 0.15 * double(tv.size()), Kept);
    if (cu.empty() || cv.empty())
        return fail(QStringLiteral("no equally spaced lines"));

    struct Pair
    {
        double score;
        Comb u, v;
    };
    std::vector<Pair> pairs;
    for (const Comb &a : cu) {
        for (const Comb &b : cv) {
            const double ratio = b.spacing / a.spacing / RowToColumn;
            if (std::abs(ratio - 1) <= 0.06)
                pairs.push_back({a.score / cu.front().score + b.score / cv.front().score, a, b});
        }
    }
    std::sort(pairs.begin(), pairs.end(), [](const Pair &a, const Pair &b) { return a.score > b.score; });
    if (pairs.empty())
        return fail(QStringLiteral("no lines in the sheet's proportions"));

    const QRectF grid = MapGrid::gridRect(columns);
    const double c = std::cos(turn * Degree);
    const double s = std::sin(turn * Degree);
    QString lastReason;
    constexpr size_t Tried = 8;
    for (size_t i = 0; i < std::min(Tried, pairs.size()); ++i) {
        const Pair &pair = pairs[i];
        // Bin b holds u = origin + (b + 0.5) × factor.
        const double u0 = origin + (startU + pair.u.first + 0.5) * factor;
        const double v0 = origin + (startV + pair.v.first + 0.5) * factor;
        const double au = pair.u.spacing * factor / MapGrid::ColumnWidth;
        const double av = pair.v.spacing * factor / MapGrid::RowHeight;
        // Sheet (x, y) to (u, v), then (u, v) to the scan.
        const QTransform toUV(au, 0, 0, av, u0 - au * grid.left(), v0 - av * grid.top());
        const QTransform uvToScan(c, s, -s, c, 0, 0);
        const QTransform guess = toUV * uvToScan;
        // The guess is a turned rectangle; a scan that is not flat bends it, so the map fitted to the
        // lines seen measures them all again, nearer, until every line is seen.
        const QSizeF size = guess.mapRect(grid).size();
        double window = 2.0 * factor + 3 + 0.005 * std::hypot(size.width(), size.height());
        QTransform map = guess;
        std::optional<GridFit> fit;
        QList<GridLine> lines;
        int missing = 0;
        for (int round = 0; round < 3; ++round) {
            lines = GridLines::measure(scan, map, columns, window);
            QList<GridLine> seen;
            for (const GridLine &line : lines) {
                if (line.coverage >= GridLines::MinCoverage)
                    seen.append(line);
            }
            missing = int(lines.size() - seen.size());
            fit = GridFit::fromLines(seen, columns);
            if (!fit || (missing == 0 && round > 0))
                break;
            map = fit->sheetToScan();
            window = 3 + 1.5 * fit->scale();
        }
        if (missing > 0) {
            lastReason = QStringLiteral("%1 of the grid's %2 lines not seen").arg(missing).arg(lines.size());
            continue;
        }
        if (!fit) {
            lastReason = QStringLiteral("the lines found fix no map");
            continue;
        }
        if (fit->worstLine() > MaxLineResidual) {
            lastReason = QStringLiteral("the lines found are %1 px off a grid").arg(fit->worstLine(), 0, 'f', 1);
            continue;
        }
        if (lineBeyond(scan, fit->sheetToScan(), columns, window)) {
            lastReason = QStringLiteral("a line like the grid's runs a column beyond it: has the sheet more "
                                        "than %1 columns?")
                             .arg(columns);
            continue;
        }
        return Found{*fit, lines};
    }
    return fail(lastReason);
}
