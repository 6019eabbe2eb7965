#pragma once

#include <QList>
#include <QPointF>
#include <QTransform>

class Darkness;

/// One line of the grid as measured in a scan: the frame's four sides and the lines between the
/// cells. `sheetPosition` is where the line lies on the sheet (x of a column's edge, y of a row's),
/// `points` the scan points where the line was seen and kept, and the straight line fitted to them
/// goes through `through` along `direction` (a unit vector).
struct GridLine
{
    bool vertical = true;
    int index = 0;            ///< 0 for the left or top side of the frame
    double sheetPosition = 0; ///< in sheet pixels
    QList<QPointF> points;    ///< in scan pixels
    QPointF through;
    QPointF direction;
    double coverage = 0; ///< the share of its length along which the line was seen
};

/// Measures the lines of a grid of `columns` columns in a scan, each near where `sheetToScan` puts
/// it: along each line, in short pieces, where a ridge darker than both its sides runs, then the
/// straight line through those places with the strays left out. The lines are looked for within
/// `window` scan pixels of where the map puts them.
namespace GridLines {

QList<GridLine> measure(const Darkness &darkness, const QTransform &sheetToScan, int columns, double window);

/// The lines' share of their length seen that a line needs to count as found.
inline constexpr double MinCoverage = 0.4;

} // namespace GridLines
