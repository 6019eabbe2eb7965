#pragma once

#include "mapgeometry.h"
#include "samplemap.h"

#include <QString>

#include <array>

/// The sample city's plan, shared by the gazetteer generator and the sheet drawer: the 30 sheets
/// form a mosaic 6 sheets across and 5 down, each sheet 4 columns by the map grid's 3 rows of cells,
/// so the whole city is a 24 x 15 grid of global cells. Also the river, which runs along cell edges,
/// and the park.
namespace CityLayout {

inline constexpr int SheetsAcross = SampleMap::SheetsAcross;
inline constexpr int SheetsDown = SampleMap::SheetsDown;
inline constexpr int SheetCount = SampleMap::SheetCount;
inline constexpr int ColumnsPerSheet = SampleMap::ColumnsPerSheet;
inline constexpr int RowsPerSheet = MapGrid::RowCount;
inline constexpr int GridWidth = SheetsAcross * ColumnsPerSheet;
inline constexpr int GridHeight = SheetsDown * RowsPerSheet;

/// A cell of the whole city, counted from 0 at the top-left.
struct GlobalCell
{
    int x = 0;
    int y = 0;
    friend bool operator==(const GlobalCell &, const GlobalCell &) = default;
};

/// A cell as the gazetteer names it: sheet number, row index (0 = А) and column (1-based).
struct SheetCell
{
    int sheet = 1;
    int row = 0;
    int column = 1;
};

inline bool isInside(GlobalCell c)
{
    return c.x >= 0 && c.y >= 0 && c.x < GridWidth && c.y < GridHeight;
}

inline SheetCell toSheetCell(GlobalCell c)
{
    return {(c.y / RowsPerSheet) * SheetsAcross + c.x / ColumnsPerSheet + 1, c.y % RowsPerSheet,
            c.x % ColumnsPerSheet + 1};
}

/// Returns false for a cell outside the mosaic (sheet, row or column out of range).
inline bool toGlobalCell(const SheetCell &s, GlobalCell *out)
{
    if (s.sheet < 1 || s.sheet > SheetCount || s.row < 0 || s.row >= RowsPerSheet || s.column < 1 ||
        s.column > ColumnsPerSheet)
        return false;
    const int index = s.sheet - 1;
    *out = {(index % SheetsAcross) * ColumnsPerSheet + s.column - 1,
            (index / SheetsAcross) * RowsPerSheet + s.row};
    return true;
}

inline bool areNeighbours(GlobalCell a, GlobalCell b)
{
    const int dx = a.x - b.x;
    const int dy = a.y - b.y;
    return dx * dx + dy * dy == 1;
}

/// A point where grid lines meet, in cell units (0..GridWidth, 0..GridHeight).
struct GridPoint
{
    int x;
    int y;
};

/// The river Смородинка: a polyline along cell edges, entering from the west edge of the city and
/// leaving at the east edge. Every segment is horizontal or vertical.
inline constexpr std::array<GridPoint, 6> River = {
    {{0, 9}, {9, 9}, {9, 10}, {17, 10}, {17, 8}, {GridWidth, 8}}};

/// The embankment that follows the river's north bank from end to end of its built-up stretch.
inline const QString EmbankmentName = QStringLiteral("Смородинская наб.");
inline constexpr std::array<GlobalCell, 22> EmbankmentPath = {{
    {5, 8},  {6, 8},  {7, 8},  {8, 8},  {9, 8},  {9, 9},  {10, 9}, {11, 9}, {12, 9}, {13, 9}, {14, 9},
    {15, 9}, {16, 9}, {16, 8}, {16, 7}, {17, 7}, {18, 7}, {19, 7}, {20, 7}, {21, 7}, {22, 7}, {23, 7},
}};

/// The city park: cells that hold only a few streets, drawn as green space.
inline constexpr std::array<GlobalCell, 3> ParkCells = {{{11, 4}, {12, 4}, {11, 5}}};

inline bool isParkCell(GlobalCell c)
{
    for (const GlobalCell &p : ParkCells) {
        if (p == c)
            return true;
    }
    return false;
}

} // namespace CityLayout
