#pragma once

#include "gridfit.h"
#include "gridlines.h"

#include <QList>
#include <QString>

#include <optional>

class Darkness;

/// Finds the grid of a given number of columns in a scan without being told where it is: the turn
/// from the directions of the scan's edges, the lines' likely places from the darkness of long thin
/// ridges across the scan (a frame and the lines between its cells, equally spaced, with rows in
/// the sheet's proportion to columns), and then, for the likeliest places in turn, the lines
/// measured in the full scan and the fit checked on every one of them.
class GridFinder
{
public:
    struct Found
    {
        GridFit fit;
        QList<GridLine> lines;
    };

    /// The grid's fit and its lines, or none with the reason in `why`.
    static std::optional<Found> find(const Darkness &scan, int columns, QString *why = nullptr);

    /// The largest root mean square, in sheet pixels, of one line's points about where the fit puts
    /// the line, for a grid to count as found.
    static constexpr double MaxLineResidual = 1.5;
    /// The largest turn looked for, in degrees either way.
    static constexpr double MaxTurn = 10;
};
