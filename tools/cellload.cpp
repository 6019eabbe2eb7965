/*
 * Scores a path by the squares of the counts earlier add() calls left, so crowded cells weigh
 * more. Cells index the grids unchecked and must lie inside the city.
 */
#include "cellload.h"

using namespace CityLayout;

int CellLoad::capacity(GlobalCell c)
{
    return isParkCell(c) ? ParkCapacity : Capacity;
}

void CellLoad::add(const QList<GlobalCell> &path)
{
    for (int i = 0; i < path.size(); ++i) {
        const GlobalCell c = path[i];
        ++m_total[c.y][c.x];
        // Going straight through adds two to one direction; a turn adds one to each.
        for (int j : {i - 1, i + 1}) {
            if (j >= 0 && j < path.size() && areNeighbours(c, path[j]))
                ++(c.y == path[j].y ? m_horizontal : m_vertical)[c.y][c.x];
        }
    }
}

std::optional<long> CellLoad::cost(const QList<GlobalCell> &path) const
{
    long sum = 0;
    for (int i = 0; i < path.size(); ++i) {
        const GlobalCell c = path[i];
        if (total(c) >= capacity(c))
            return std::nullopt;
        sum += long(total(c)) * total(c);
        // Total 3 and directional count 2 give 9 + 8 = 17.
        if (path.size() > 1) {
            const GlobalCell other = path[i > 0 ? i - 1 : 1];
            const int a = across(c, other.y == c.y);
            sum += 2L * a * a;
        }
    }
    return sum;
}
