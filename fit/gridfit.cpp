/*
 * Turns measured grid lines, or four given corners, into a map between scan and sheet, and scores
 * it. Line points are scaled to about -1 ... 1, gathered into normal equations and solved for an
 * affine map; a projective one is tried when the affine one leaves a line too far off. Both are
 * built in normalised units and wrapped in the scalings, so the stored maps work in plain scan and
 * sheet pixels. The scoring runs inside the line fit, because its worst line decides between the
 * two.
 */
#include "gridfit.h"

#include "mapgeometry.h"

#include <array>
#include <cmath>

namespace {

/// Solves the n × n system `a` x = `b` in place (Gaussian elimination with partial pivoting); false
/// when it is singular.
template <size_t N> bool solve(std::array<std::array<double, N>, N> a, std::array<double, N> &b)
{
    // Rows above the pivot are cleared as well as those below, so only the diagonal is left and no
    // back substitution is needed. `a` is a copy, while `b` ends up holding the answer.
    for (size_t col = 0; col < N; ++col) {
        size_t pivot = col;
        for (size_t row = col + 1; row < N; ++row) {
            if (std::abs(a[row][col]) > std::abs(a[pivot][col]))
                pivot = row;
        }
        // An absolute limit, which has meaning only because the coordinates were normalised first.
        if (std::abs(a[pivot][col]) < 1e-12)
            return false;
        std::swap(a[col], a[pivot]);
        std::swap(b[col], b[pivot]);
        for (size_t row = 0; row < N; ++row) {
            if (row == col)
                continue;
            const double f = a[row][col] / a[col][col];
            for (size_t k = col; k < N; ++k)
                a[row][k] -= f * a[col][k];
            b[row] -= f * b[col];
        }
    }
    for (size_t i = 0; i < N; ++i)
        b[i] /= a[i][i];
    return true;
}

/// Least squares over equations added one at a time: rows of coefficients and their right side.
template <size_t N> struct LeastSquares
{
    // Only the sums of products are kept, so the size stays N × N however many points are added.
    // Fewer than N independent equations leave the matrix singular, and `solve` then fails.
    std::array<std::array<double, N>, N> normal{};
    std::array<double, N> right{};
    void add(const std::array<double, N> &row, double value)
    {
        for (size_t i = 0; i < N; ++i) {
            for (size_t j = 0; j < N; ++j)
                normal[i][j] += row[i] * row[j];
            right[i] += row[i] * value;
        }
    }
    bool solve(std::array<double, N> &x) const
    {
        x = right;
        return ::solve<N>(normal, x);
    }
};

/// Where the scan's points lie, to keep the equations well scaled: to about -1 ... 1.
QTransform normalising(const QList<GridLine> &lines)
{
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const GridLine &line : lines) {
        for (const QPointF &p : line.points) {
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
    }
    // One scale serves both axes: x from 100 to 2100 and y from 200 to 1200 give s = 1000, so x
    // spans -1 ... 1 and y -0.5 ... 0.5. The floor of 1.0 avoids dividing by zero when all points
    // coincide.
    const double s = std::max({maxX - minX, maxY - minY, 1.0}) / 2;
    return QTransform::fromTranslate(-(minX + maxX) / 2, -(minY + maxY) / 2) * QTransform::fromScale(1 / s, 1 / s);
}

} // namespace

GridFit::GridFit(Kind kind, const QTransform &scanToSheet, int columns)
    : m_kind(kind), m_scanToSheet(scanToSheet), m_sheetToScan(scanToSheet.inverted()), m_columns(columns)
{
}

std::optional<GridFit> GridFit::fromLines(const QList<GridLine> &lines, int columns)
{
    const QTransform toNormal = normalising(lines);
    const QRectF grid = MapGrid::gridRect(columns);
    // The sheet's side normalised too: its grid to -1 ... 1.
    const QTransform fromNormalSheet =
        QTransform::fromScale(grid.width() / 2, grid.height() / 2) *
        QTransform::fromTranslate(grid.center().x(), grid.center().y());
    // The grid's first line goes to -1, its middle to 0 and its last line to 1.
    const auto normalSheet = [&](const GridLine &line) {
        return line.vertical ? (line.sheetPosition - grid.center().x()) / (grid.width() / 2)
                             : (line.sheetPosition - grid.center().y()) / (grid.height() / 2);
    };

    // Affine: x on the sheet from the columns' lines, y from the rows', each a plane over the scan.
    LeastSquares<3> across, down;
    int verticals = 0, horizontals = 0;
    for (const GridLine &line : lines) {
        if (line.points.isEmpty())
            continue;
        (line.vertical ? verticals : horizontals) += 1;
        const double target = normalSheet(line);
        for (const QPointF &scan : line.points) {
            const QPointF p = toNormal.map(scan);
            (line.vertical ? across : down).add({p.x(), p.y(), 1.0}, target);
        }
    }
    // The points of a single straight line cannot fix a plane; two lines each way can.
    if (verticals < 2 || horizontals < 2)
        return std::nullopt;
    std::array<double, 3> ax{}, ay{};
    if (!across.solve(ax) || !down.solve(ay))
        return std::nullopt;
    // QTransform multiplies row vectors, so the coefficients of x fill the first column and those
    // of y the second.
    const QTransform affine(ax[0], ay[0], 0, ax[1], ay[1], 0, ax[2], ay[2], 1);
    GridFit fit(Kind::Affine, toNormal * affine * fromNormalSheet, columns);
    // Qt returns the identity as the inverse of a singular matrix, so the forward map has to be
    // tested too.
    if (!fit.m_sheetToScan.isInvertible() || !fit.m_scanToSheet.isInvertible())
        return std::nullopt;
    fit.check(lines);

    // Projective: x = (a u + b v + c) / (g u + h v + 1), y = (d u + e v + f) / (g u + h v + 1), made
    // linear by multiplying out the denominator.
    if (fit.m_worstLine > 0.3) {
        // g and h occur in both formulas, so the two directions share one system. A vertical line
        // with t = 0.5 seen at (0.2, -0.4) adds the row 0.2, -0.4, 1, 0, 0, 0, -0.1, 0.2 with
        // right side 0.5.
        LeastSquares<8> both;
        for (const GridLine &line : lines) {
            const double t = normalSheet(line);
            for (const QPointF &scan : line.points) {
                const QPointF p = toNormal.map(scan);
                if (line.vertical)
                    both.add({p.x(), p.y(), 1, 0, 0, 0, -t * p.x(), -t * p.y()}, t);
                else
                    both.add({0, 0, 0, p.x(), p.y(), 1, -t * p.x(), -t * p.y()}, t);
            }
        }
        std::array<double, 8> h{};
        if (both.solve(h)) {
            const QTransform projective(h[0], h[3], h[6], h[1], h[4], h[7], h[2], h[5], 1);
            GridFit other(Kind::Projective, toNormal * projective * fromNormalSheet, columns);
            if (other.m_sheetToScan.isInvertible()) {
                other.check(lines);
                // With an affine worst line of 1.0 the projective one must come below 0.7;
                // otherwise the simpler map stays.
                if (other.m_worstLine < 0.7 * fit.m_worstLine)
                    return other;
            }
        }
    }
    return fit;
}

std::optional<GridFit> GridFit::fromCorners(const QPolygonF &corners, int columns)
{
    if (corners.size() != 4)
        return std::nullopt;
    // The cross product must be positive at all four corners, which holds only for a convex,
    // clockwise outline. Starting at the top-left corner is up to the caller: another start passes
    // too, but turns the sheet.
    for (int i = 0; i < 4; ++i) {
        const QPointF a = corners[i];
        const QPointF b = corners[(i + 1) % 4];
        const QPointF c = corners[(i + 2) % 4];
        const QPointF ab = b - a;
        const QPointF bc = c - b;
        // Clockwise as seen (y grows downwards), and no side shorter than a few pixels.
        if (ab.x() * bc.y() - ab.y() * bc.x() <= 0 || std::hypot(ab.x(), ab.y()) < 4)
            return std::nullopt;
    }
    const QRectF grid = MapGrid::gridRect(columns);
    const QPolygonF sheet({grid.topLeft(), grid.topRight(), grid.bottomRight(), grid.bottomLeft()});
    QTransform sheetToScan;
    if (!QTransform::quadToQuad(sheet, corners, sheetToScan) || !sheetToScan.isInvertible())
        return std::nullopt;
    // The residuals stay 0 until `check` is called, so here 0 does not mean a good fit.
    return GridFit(Kind::Corners, sheetToScan.inverted(), columns);
}

void GridFit::check(const QList<GridLine> &lines)
{
    double sum = 0;
    qsizetype count = 0;
    m_worstLine = 0;
    m_linesChecked = 0;
    for (const GridLine &line : lines) {
        if (line.points.isEmpty())
            continue;
        // Only the distance across the line counts, since a point's place along it is unknown. A
        // line of 100 points at 0.1 and one of 10 points at 2 give a residual of about 0.61 but a
        // worst line of 2.
        double own = 0;
        for (const QPointF &scan : line.points) {
            const QPointF p = m_scanToSheet.map(scan);
            const double off = (line.vertical ? p.x() : p.y()) - line.sheetPosition;
            own += off * off;
        }
        sum += own;
        count += line.points.size();
        m_worstLine = std::max(m_worstLine, std::sqrt(own / double(line.points.size())));
        ++m_linesChecked;
    }
    m_residual = count > 0 ? std::sqrt(sum / double(count)) : 0;
}

QPolygonF GridFit::corners() const
{
    const QRectF grid = MapGrid::gridRect(m_columns);
    return m_sheetToScan.map(QPolygonF({grid.topLeft(), grid.topRight(), grid.bottomRight(), grid.bottomLeft()}));
}

double GridFit::turnDegrees() const
{
    const QPointF c = MapGrid::gridRect(m_columns).center();
    // Measured on a 100-pixel level piece through the grid's centre; y grows downwards, so a
    // positive angle is clockwise.
    const QPointF d = m_sheetToScan.map(c + QPointF(50, 0)) - m_sheetToScan.map(c - QPointF(50, 0));
    return std::atan2(d.y(), d.x()) * 180 / M_PI;
}

double GridFit::scale() const
{
    const QPointF c = MapGrid::gridRect(m_columns).center();
    const QPointF o = m_sheetToScan.map(c);
    const QPointF dx = m_sheetToScan.map(c + QPointF(1, 0)) - o;
    const QPointF dy = m_sheetToScan.map(c + QPointF(0, 1)) - o;
    // The root of the area that one sheet pixel covers in the scan: steps of 2 across and 4.5 down
    // give 3.
    return std::sqrt(std::abs(dx.x() * dy.y() - dx.y() * dy.x()));
}
