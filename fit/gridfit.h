#pragma once

#include "gridlines.h"

#include <QList>
#include <QPolygonF>
#include <QTransform>

#include <optional>

/// The map between a scan and the sheet of `columns` columns that it becomes: fitted to the grid's
/// lines found in the scan (affine, or projective when the scan is not flat), or given by the grid's
/// four corners. It knows how well it fits every line it was checked on.
class GridFit
{
public:
    enum class Kind { Affine, Projective, Corners };

    /// The fit that puts every line of `lines` where the sheet has it: affine, or projective when
    /// that fits the lines clearly better. None when the lines cannot fix a map.
    static std::optional<GridFit> fromLines(const QList<GridLine> &lines, int columns);
    /// The map that puts the sheet grid's corners on `corners` (scan pixels, clockwise from the
    /// top-left one). None when they do not make a convex quadrilateral in that order.
    static std::optional<GridFit> fromCorners(const QPolygonF &corners, int columns);

    Kind kind() const { return m_kind; }
    const QTransform &scanToSheet() const { return m_scanToSheet; }
    const QTransform &sheetToScan() const { return m_sheetToScan; }

    /// Measures how far the map puts each found line's points from the line's place on the sheet.
    void check(const QList<GridLine> &lines);
    /// The root mean square of those distances over all the points, in sheet pixels.
    double residual() const { return m_residual; }
    /// The largest of the lines' own root mean squares, in sheet pixels.
    double worstLine() const { return m_worstLine; }
    int linesChecked() const { return m_linesChecked; }

    /// The grid's outer corners in the scan, clockwise from the top-left one.
    QPolygonF corners() const;
    /// How far the grid's top edge is turned in the scan, in degrees, clockwise as seen.
    double turnDegrees() const;
    /// Scan pixels per sheet pixel at the grid's centre.
    double scale() const;

private:
    GridFit(Kind kind, const QTransform &scanToSheet, int columns);

    Kind m_kind = Kind::Affine;
    QTransform m_scanToSheet;
    QTransform m_sheetToScan;
    int m_columns = 1;
    double m_residual = 0;
    double m_worstLine = 0;
    int m_linesChecked = 0;
};
