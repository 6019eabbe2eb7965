#pragma once

#include "citylayout.h"

#include <QList>

#include <optional>

/// How many streets each cell of the sample city holds, in all and by the direction they cross
/// it: the generator lays each new street where the cells are least crowded.
class CellLoad
{
public:
    /// The most streets an ordinary cell holds, and a cell of the park.
    static constexpr int Capacity = 13;
    static constexpr int ParkCapacity = 2;

    /// Counts a street lying through the cells of `path`.
    void add(const QList<CityLayout::GlobalCell> &path);
    /// Lower is better; nullopt when the path overfills a cell.
    std::optional<long> cost(const QList<CityLayout::GlobalCell> &path) const;

private:
    static int capacity(CityLayout::GlobalCell c);
    int total(CityLayout::GlobalCell c) const { return m_total[c.y][c.x]; }
    int across(CityLayout::GlobalCell c, bool horizontal) const
    {
        return (horizontal ? m_horizontal : m_vertical)[c.y][c.x];
    }

    int m_total[CityLayout::GridHeight][CityLayout::GridWidth] = {};
    int m_horizontal[CityLayout::GridHeight][CityLayout::GridWidth] = {};
    int m_vertical[CityLayout::GridHeight][CityLayout::GridWidth] = {};
};
