#include "citymodel.h"

#include <QFontMetricsF>
#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>

using namespace CityLayout;

namespace {

enum Side { West = 1, East = 2, North = 4, South = 8 };

constexpr double EdgeMargin = 18;    // keeps lanes off the grid lines
constexpr double RiverReserve = 44;  // keeps lanes off the water
constexpr double LabelPadding = 6;   // between a label and its cell's edge
constexpr double LabelGap = 3;       // between two labels
constexpr double StubLength = 0.72;  // share of the cell a dead end runs into
constexpr double IsolatedInset = 26; // a street lying in one cell only stops short of its edges
constexpr int LabelSizes[] = {CityModel::FullLabelSize, 13, 12};

quint64 cellKey(int street, GlobalCell c)
{
    return (quint64(street) << 16) | quint64(c.y * GridWidth + c.x);
}

/// Which sides of which rows and columns the river runs along.
struct RiverEdges
{
    bool rowTop[GridHeight] = {};
    bool rowBottom[GridHeight] = {};
    bool columnLeft[GridWidth] = {};
    bool columnRight[GridWidth] = {};
    // Per cell, for the embankment's choice of lane.
    bool cellTop[GridHeight][GridWidth] = {};
    bool cellBottom[GridHeight][GridWidth] = {};
    bool cellLeft[GridHeight][GridWidth] = {};
    bool cellRight[GridHeight][GridWidth] = {};

    RiverEdges()
    {
        for (size_t i = 1; i < River.size(); ++i) {
            const GridPoint a = River[i - 1];
            const GridPoint b = River[i];
            if (a.y == b.y) {
                for (int x = std::min(a.x, b.x); x < std::max(a.x, b.x); ++x) {
                    if (a.y > 0) {
                        rowBottom[a.y - 1] = true;
                        cellBottom[a.y - 1][x] = true;
                    }
                    if (a.y < GridHeight) {
                        rowTop[a.y] = true;
                        cellTop[a.y][x] = true;
                    }
                }
            } else {
                for (int y = std::min(a.y, b.y); y < std::max(a.y, b.y); ++y) {
                    if (a.x > 0) {
                        columnRight[a.x - 1] = true;
                        cellRight[y][a.x - 1] = true;
                    }
                    if (a.x < GridWidth) {
                        columnLeft[a.x] = true;
                        cellLeft[y][a.x] = true;
                    }
                }
            }
        }
    }
};

const RiverEdges &riverEdges()
{
    static const RiverEdges edges;
    return edges;
}

/// The band of a row (or column) that its lanes may use, in pixels from the cell's top (or left).
std::pair<double, double> laneBand(bool horizontal, int line)
{
    const RiverEdges &r = riverEdges();
    const double size = horizontal ? MapGrid::RowHeight : MapGrid::ColumnWidth;
    const bool before = horizontal ? r.rowTop[line] : r.columnLeft[line];
    const bool after = horizontal ? r.rowBottom[line] : r.columnRight[line];
    return {before ? RiverReserve : EdgeMargin, size - (after ? RiverReserve : EdgeMargin)};
}

CityModel::Rank rankOf(const QString &name)
{
    const QString kind = name.section(u' ', -1);
    static const QStringList major = {QStringLiteral("пр."), QStringLiteral("ш."), QStringLiteral("наб."),
                                      QStringLiteral("б-р")};
    static const QStringList minor = {QStringLiteral("пер."), QStringLiteral("туп."), QStringLiteral("пр-д"),
                                      QStringLiteral("взд."), QStringLiteral("ал.")};
    if (major.contains(kind))
        return CityModel::Rank::Major;
    if (minor.contains(kind))
        return CityModel::Rank::Minor;
    return CityModel::Rank::Normal;
}

/// A maximal stretch of one street along one row (or column) of cells: the unit that gets a lane.
struct Run
{
    int street;
    bool horizontal;
    int line; ///< row for a horizontal run, column for a vertical one
    int from;
    int to;
    int prefer = 0; ///< -1 wants the first lane, +1 the last, 0 any
    int lane = 0;
};

bool isEmbankment(const QString &name)
{
    return name.endsWith(QStringLiteral(" наб."));
}

} // namespace

bool CityModel::bordersRiver(GlobalCell c)
{
    const RiverEdges &r = riverEdges();
    return r.cellTop[c.y][c.x] || r.cellBottom[c.y][c.x] || r.cellLeft[c.y][c.x] || r.cellRight[c.y][c.x];
}

double CityModel::streetWidth(Rank rank)
{
    switch (rank) {
    case Rank::Major:
        return 13;
    case Rank::Normal:
        return 9;
    case Rank::Minor:
        return 7;
    }
    return 9;
}

QFont CityModel::labelFont(Rank rank, int pixelSize)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(rank == Rank::Minor ? pixelSize - 1 : pixelSize);
    font.setBold(rank == Rank::Major);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void CityModel::Label::setOutline()
{
    const QFontMetricsF fm(font);
    outline = QPainterPath();
    outline.addText(-fm.horizontalAdvance(text) / 2, (fm.ascent() - fm.descent()) / 2, font, text);
}

void CityModel::addStreet(int key, const QString &name)
{
    if (!m_streetOfKey.contains(key))
        m_streetOfKey.insert(key, int(m_streets.size()));
    m_streets.append({key, name, rankOf(name), {}});
}

void CityModel::addLink(int key, int sheet, const QString &letter, int column)
{
    GlobalCell cell;
    const int row = letter.size() == 1 ? MapGrid::rowIndex(letter[0]) : -1;
    const int street = m_streetOfKey.value(key, -1);
    if (street < 0 || !toGlobalCell({sheet, row, column}, &cell)) {
        m_rejected.append({key, sheet, letter, column});
        return;
    }
    m_streets[street].cells.append(cell);
}

QPainterPath CityModel::riverPath() const
{
    QPainterPath path;
    path.moveTo(River[0].x * MapGrid::ColumnWidth, River[0].y * MapGrid::RowHeight);
    for (size_t i = 1; i < River.size(); ++i)
        path.lineTo(River[i].x * MapGrid::ColumnWidth, River[i].y * MapGrid::RowHeight);
    return path;
}

namespace {

/// Which pieces belong together: for each piece, the sides on which its street goes on into the
/// neighbouring cell.
struct Topology
{
    QHash<quint64, int> pieceOf;
    QList<int> sides;

    int neighbour(int street, GlobalCell c) const { return pieceOf.value(cellKey(street, c), -1); }
};

Topology connectPieces(const QList<CityModel::Street> &streets, QList<CityModel::Piece> &pieces)
{
    Topology t;
    for (int s = 0; s < streets.size(); ++s) {
        const QList<GlobalCell> &cells = streets[s].cells;
        for (int i = 0; i < cells.size(); ++i) {
            const quint64 key = cellKey(s, cells[i]);
            if (!t.pieceOf.contains(key)) {
                t.pieceOf.insert(key, int(pieces.size()));
                pieces.append({s, cells[i], {}, {}});
                t.sides.append(0);
            }
            if (i == 0 || !areNeighbours(cells[i - 1], cells[i]))
                continue;
            const GlobalCell a = cells[i - 1];
            const GlobalCell b = cells[i];
            int &sa = t.sides[t.neighbour(s, a)];
            int &sb = t.sides[t.neighbour(s, b)];
            if (b.x != a.x) {
                sa |= b.x > a.x ? East : West;
                sb |= b.x > a.x ? West : East;
            } else {
                sa |= b.y > a.y ? South : North;
                sb |= b.y > a.y ? North : South;
            }
        }
    }
    return t;
}

/// A street that lies in a cell alone, touching no neighbour, runs the way that needs no new
/// lane in its row or column, else the way its cell has fewer streets. True for across.
QList<bool> chooseLoneAxes(const QList<CityModel::Piece> &pieces, const Topology &t)
{
    int across[2][GridHeight][GridWidth] = {};
    for (int i = 0; i < pieces.size(); ++i) {
        const GlobalCell c = pieces[i].cell;
        if (t.sides[i] & (West | East))
            ++across[0][c.y][c.x];
        if (t.sides[i] & (North | South))
            ++across[1][c.y][c.x];
    }
    auto lineMax = [&across](bool horizontal, int line) {
        int m = 0;
        for (int k = 0; k < (horizontal ? GridWidth : GridHeight); ++k)
            m = std::max(m, horizontal ? across[0][line][k] : across[1][k][line]);
        return m;
    };
    QList<bool> horizontal(pieces.size(), false);
    for (int i = 0; i < pieces.size(); ++i) {
        if (t.sides[i] != 0)
            continue;
        const GlobalCell c = pieces[i].cell;
        const int h = across[0][c.y][c.x];
        const int v = across[1][c.y][c.x];
        const bool growsRow = h + 1 > lineMax(true, c.y);
        const bool growsColumn = v + 1 > lineMax(false, c.x);
        horizontal[i] = growsRow != growsColumn ? !growsRow : h <= v + 1;
        ++across[horizontal[i] ? 0 : 1][c.y][c.x];
    }
    return horizontal;
}

struct Runs
{
    QList<Run> runs;
    QList<int> across; ///< per piece, its horizontal run or -1
    QList<int> down;   ///< per piece, its vertical run or -1
};

/// Walks each street east (or south) from the pieces that start a stretch.
Runs findRuns(const QList<CityModel::Street> &streets, const QList<CityModel::Piece> &pieces,
              const Topology &t, const QList<bool> &loneAcross)
{
    Runs r{{}, QList<int>(pieces.size(), -1), QList<int>(pieces.size(), -1)};
    const RiverEdges &river = riverEdges();
    // The run that starts at piece `first` and goes on east (or south) as far as the street does.
    auto walk = [&](int first, bool horizontal) {
        const int s = pieces[first].street;
        const GlobalCell c = pieces[first].cell;
        const bool embankment = isEmbankment(streets[s].name);
        const int onward = horizontal ? East : South;
        QList<int> &runOf = horizontal ? r.across : r.down;
        Run run{s, horizontal, horizontal ? c.y : c.x, horizontal ? c.x : c.y, horizontal ? c.x : c.y};
        for (int k = first; k >= 0;) {
            runOf[k] = int(r.runs.size());
            const GlobalCell at = pieces[k].cell;
            if (embankment && run.prefer == 0) {
                const bool waterAfter =
                    horizontal ? river.cellBottom[at.y][at.x] : river.cellRight[at.y][at.x];
                const bool waterBefore = horizontal ? river.cellTop[at.y][at.x] : river.cellLeft[at.y][at.x];
                run.prefer = waterAfter ? 1 : (waterBefore ? -1 : 0);
            }
            run.to = horizontal ? at.x : at.y;
            const GlobalCell next = horizontal ? GlobalCell{at.x + 1, at.y} : GlobalCell{at.x, at.y + 1};
            k = (t.sides[k] & onward) ? t.neighbour(s, next) : -1;
        }
        r.runs.append(run);
    };
    for (int i = 0; i < pieces.size(); ++i) {
        const int sd = t.sides[i];
        if (((sd & (West | East)) || (sd == 0 && loneAcross[i])) && !(sd & West))
            walk(i, true);
        if (((sd & (North | South)) || (sd == 0 && !loneAcross[i])) && !(sd & North))
            walk(i, false);
    }
    return r;
}

/// Lanes by interval colouring per row and per column: runs that share a cell get different
/// lanes, and a run is on the same lane all along. Runs that keep to the water take the lanes
/// on the water's side. Returns the number of lanes of each row ([0]) and column ([1]).
std::array<QList<int>, 2> assignLanes(QList<Run> &runs)
{
    std::array<QList<int>, 2> laneCount = {QList<int>(GridHeight, 0), QList<int>(GridWidth, 0)};
    QHash<int, QList<int>> byLine;
    for (int r = 0; r < runs.size(); ++r)
        byLine[(runs[r].horizontal ? 0 : GridHeight) + runs[r].line].append(r);
    for (auto it = byLine.begin(); it != byLine.end(); ++it) {
        QList<int> &ids = it.value();
        std::sort(ids.begin(), ids.end(), [&runs](int a, int b) {
            return std::tie(runs[a].from, runs[a].to, runs[a].street) <
                   std::tie(runs[b].from, runs[b].to, runs[b].street);
        });
        int groupLanes[3] = {};
        for (int group : {-1, 0, 1}) {
            QList<int> busyUntil;
            for (int r : ids) {
                if (runs[r].prefer != group)
                    continue;
                int lane = 0;
                while (lane < busyUntil.size() && busyUntil[lane] >= runs[r].from)
                    ++lane;
                if (lane == busyUntil.size())
                    busyUntil.append(0);
                busyUntil[lane] = runs[r].to;
                runs[r].lane = lane;
            }
            groupLanes[group + 1] = int(busyUntil.size());
        }
        for (int r : ids) {
            if (runs[r].prefer == 0)
                runs[r].lane += groupLanes[0];
            else if (runs[r].prefer == 1)
                runs[r].lane += groupLanes[0] + groupLanes[1];
        }
        const bool rows = it.key() < GridHeight;
        laneCount[rows ? 0 : 1][rows ? it.key() : it.key() - GridHeight] =
            groupLanes[0] + groupLanes[1] + groupLanes[2];
    }
    return laneCount;
}

/// Where a piece runs along one axis of its cell, from the cell's edge `lo` (on side `loSide`) to
/// `hi` (on side `hiSide`), `length` apart: to each edge where the street goes on, else to the
/// corner at `corner` where it turns, or into a dead end; short of both edges when it goes on at
/// neither.
std::pair<double, double> courseAlong(int sides, double lo, double hi, int loSide, int hiSide, double length,
                                      std::optional<double> corner)
{
    const bool toLo = sides & loSide;
    const bool toHi = sides & hiSide;
    if (corner)
        return {toLo ? lo : *corner, toHi ? hi : *corner};
    if (toLo && !toHi)
        return {lo, lo + StubLength * length};
    if (toHi && !toLo)
        return {hi - StubLength * length, hi};
    return {toLo ? lo : lo + IsolatedInset, toHi ? hi : hi - IsolatedInset};
}

/// The course of each piece through its cell: straight across, round a corner, into a dead end,
/// or, lying in the cell alone, short of both edges.
void tracePieces(QList<CityModel::Piece> &pieces, const Topology &t, const Runs &r,
                 const std::array<QList<int>, 2> &laneCount)
{
    auto laneAt = [&laneCount](const Run &run) {
        const auto [lo, hi] = laneBand(run.horizontal, run.line);
        const int n = std::max(1, laneCount[run.horizontal ? 0 : 1][run.line]);
        const double base = run.line * (run.horizontal ? MapGrid::RowHeight : MapGrid::ColumnWidth);
        return base + lo + (run.lane + 0.5) * (hi - lo) / n;
    };
    for (int i = 0; i < pieces.size(); ++i) {
        CityModel::Piece &p = pieces[i];
        const QRectF cell = CityModel::cellRect(p.cell);
        const int sd = t.sides[i];
        const std::optional<double> y =
            r.across[i] >= 0 ? std::optional(laneAt(r.runs[r.across[i]])) : std::nullopt;
        const std::optional<double> x =
            r.down[i] >= 0 ? std::optional(laneAt(r.runs[r.down[i]])) : std::nullopt;
        if (y) {
            const auto [left, right] =
                courseAlong(sd, cell.left(), cell.right(), West, East, MapGrid::ColumnWidth, x);
            p.path.moveTo(left, *y);
            p.path.lineTo(right, *y);
        }
        if (x) {
            const auto [top, bottom] =
                courseAlong(sd, cell.top(), cell.bottom(), North, South, MapGrid::RowHeight, y);
            p.path.moveTo(*x, top);
            p.path.lineTo(*x, bottom);
        }
    }
}

} // namespace

void CityModel::layOut()
{
    m_pieces.clear();
    const Topology topology = connectPieces(m_streets, m_pieces);
    Runs runs = findRuns(m_streets, m_pieces, topology, chooseLoneAxes(m_pieces, topology));
    const std::array<QList<int>, 2> laneCount = assignLanes(runs.runs);
    tracePieces(m_pieces, topology, runs, laneCount);
    placeLabels();
    placeRiverLabels();
}

namespace {

struct Candidate
{
    QPointF centre;
    bool vertical;
    QRectF bounds;
    double penalty;
};

/// Places along one straight part of a street, nearest the middle of the part first: on the
/// street itself, or failing that beside it, on either side.
void addCandidates(QList<Candidate> &out, const QRectF &allowed, const QLineF &part, const QSizeF &text,
                   double beside)
{
    const bool vertical = part.x1() == part.x2();
    const double extent = text.width();
    const double lo = vertical ? allowed.top() : allowed.left();
    const double hi = vertical ? allowed.bottom() : allowed.right();
    const double along1 = vertical ? std::min(part.y1(), part.y2()) : std::min(part.x1(), part.x2());
    const double along2 = vertical ? std::max(part.y1(), part.y2()) : std::max(part.x1(), part.x2());
    double first = std::max(along1, lo) + extent / 2;
    double last = std::min(along2, hi) - extent / 2;
    double penalty = 0;
    if (first > last) {
        // The part is shorter than its name: let the name run past its end, still inside the cell.
        first = lo + extent / 2;
        last = hi - extent / 2;
        penalty = 1000;
        if (first > last)
            return;
    }
    const double middle = (first + last) / 2;
    const QSizeF box = vertical ? QSizeF(text.height(), text.width()) : text;
    for (const auto &[shift, cost] : {std::pair{0.0, 0.0}, {beside, 60.0}, {-beside, 60.0}}) {
        const double cross = (vertical ? part.x1() : part.y1()) + shift;
        for (double d = 0; d <= (last - first) / 2 + 0.5; d += 5) {
            for (double at : {middle - d, middle + d}) {
                at = std::clamp(at, first, last);
                const QPointF centre = vertical ? QPointF(cross, at) : QPointF(at, cross);
                const QRectF bounds(centre.x() - box.width() / 2, centre.y() - box.height() / 2, box.width(),
                                    box.height());
                if (!allowed.contains(bounds))
                    continue;
                out.append({centre, vertical, bounds, penalty + cost + d});
                if (d == 0)
                    break;
            }
        }
    }
}

double overlapArea(const QRectF &a, const QList<QRectF> &others)
{
    double area = 0;
    for (const QRectF &o : others) {
        const QRectF i = a.intersected(o);
        if (!i.isEmpty())
            area += i.width() * i.height();
    }
    return area;
}

/// The part of a cell where names may go: inside its padding and off the water.
QRectF labelArea(GlobalCell cellId)
{
    const QRectF cell = CityModel::cellRect(cellId);
    const RiverEdges &river = riverEdges();
    constexpr double Shore = RiverReserve - 12;
    const double yLo = cell.top() + (river.rowTop[cellId.y] ? Shore : 0);
    const double yHi = cell.bottom() - (river.rowBottom[cellId.y] ? Shore : 0);
    const double xLo = cell.left() + (river.columnLeft[cellId.x] ? Shore : 0);
    const double xHi = cell.right() - (river.columnRight[cellId.x] ? Shore : 0);
    return QRectF(QPointF(xLo, yLo), QPointF(xHi, yHi))
        .intersected(cell.adjusted(LabelPadding, LabelPadding, -LabelPadding, -LabelPadding));
}

QRectF withGap(const QRectF &bounds)
{
    return bounds.adjusted(-LabelGap, -LabelGap, LabelGap, LabelGap);
}

/// A name still to be placed, with the places it could take at each label size, best first.
struct Pending
{
    int piece;
    QList<QList<Candidate>> bySize;
};

Pending candidatesFor(int piece, const CityModel::Piece &p, const CityModel::Street &s, const QRectF &allowed)
{
    Pending pending{piece, {}};
    for (int size : LabelSizes) {
        const QFontMetricsF fm(CityModel::labelFont(s.rank, size));
        const QSizeF text(fm.horizontalAdvance(s.name) + 4, fm.height());
        QList<Candidate> candidates;
        for (int e = 0; e < p.path.elementCount(); e += 2) {
            const QLineF part(p.path.elementAt(e).x, p.path.elementAt(e).y, p.path.elementAt(e + 1).x,
                              p.path.elementAt(e + 1).y);
            addCandidates(candidates, allowed, part, text,
                          CityModel::streetWidth(s.rank) / 2 + text.height() / 2 + 1);
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate &a, const Candidate &b) { return a.penalty < b.penalty; });
        pending.bySize.append(candidates);
    }
    return pending;
}

/// Where a name went: candidate `index` of label size `size`, or nowhere when it has no candidate.
struct Choice
{
    int size = 0;
    int index = -1;
    bool overlaps = false; ///< no free place was found

    bool placed() const { return index >= 0; }
};

/// The names of one cell in the order they were placed, and where each went.
struct Placement
{
    QList<Pending> order;
    QList<Choice> choices;

    const Candidate &candidate(int k) const { return order[k].bySize[choices[k].size][choices[k].index]; }
};

/// One greedy pass in the given order: each name takes its first free place at the largest size that
/// has one, or failing that the place at the smallest size that overlaps least. Lower scores are
/// better: a name set smaller costs its size step, one that overlaps 1000.
int placeInOrder(Placement &placement)
{
    placement.choices.clear();
    QList<QRectF> taken;
    int score = 0;
    for (const Pending &pend : placement.order) {
        Choice choice;
        for (int k = 0; k < pend.bySize.size() && !choice.placed(); ++k) {
            for (int c = 0; c < pend.bySize[k].size(); ++c) {
                if (overlapArea(withGap(pend.bySize[k][c].bounds), taken) == 0) {
                    choice = {k, c, false};
                    break;
                }
            }
        }
        if (!choice.placed()) {
            const int smallest = int(pend.bySize.size()) - 1;
            double best = 1e18;
            for (int c = 0; c < pend.bySize.last().size(); ++c) {
                const double area = overlapArea(pend.bySize.last()[c].bounds, taken);
                if (area < best) {
                    best = area;
                    choice = {smallest, c, true};
                }
            }
        }
        score += choice.overlaps ? 1000 : choice.size;
        if (choice.placed())
            taken.append(pend.bySize[choice.size][choice.index].bounds);
        placement.choices.append(choice);
    }
    return score;
}

/// Greedy placement, the least free names first; names that could not get a free place at full size
/// move to the front and the cell is tried again, keeping the best attempt. `seed` varies the
/// shuffles from cell to cell.
Placement bestPlacement(QList<Pending> pending, quint32 seed)
{
    std::stable_sort(pending.begin(), pending.end(), [](const Pending &a, const Pending &b) {
        return a.bySize[0].size() < b.bySize[0].size();
    });
    Placement attempt{pending, {}};
    Placement best;
    int bestScore = std::numeric_limits<int>::max();
    quint32 shuffleState = seed;
    for (int round = 0; round < 60 && bestScore > 0; ++round) {
        const int score = placeInOrder(attempt);
        if (score < bestScore) {
            bestScore = score;
            best = attempt;
        }
        QList<Pending> front;
        QList<Pending> back;
        for (int k = 0; k < attempt.order.size(); ++k) {
            const Choice &c = attempt.choices[k];
            (c.overlaps || c.size > 0 ? front : back).append(attempt.order[k]);
        }
        if (round % 10 == 9) {
            // Bumping has settled into a cycle: start again from a shuffled order.
            for (qsizetype k = back.size() - 1; k > 0; --k) {
                shuffleState = shuffleState * 1664525u + 1013904223u;
                back.swapItemsAt(k, (shuffleState >> 8) % quint32(k + 1));
            }
        }
        attempt.order = front + back;
    }
    return best;
}

/// Whether `bounds`, with the gap around it, keeps clear of every placed name but names `skipA`
/// and `skipB`.
bool isClear(const Placement &placement, const QRectF &bounds, int skipA, int skipB)
{
    const QRectF grown = withGap(bounds);
    for (int k = 0; k < placement.choices.size(); ++k) {
        if (k != skipA && k != skipB && placement.choices[k].placed() &&
            grown.intersects(placement.candidate(k).bounds))
            return false;
    }
    return true;
}

/// Moves overlapping name `i` to a place where a single name is in its way, and that name to a free
/// place of its own; false when there is no such pair of places.
bool moveBlocker(Placement &placement, int i)
{
    const Pending &moving = placement.order[i];
    for (int size = 0; size < moving.bySize.size(); ++size) {
        for (int c = 0; c < moving.bySize[size].size(); ++c) {
            const QRectF bounds = moving.bySize[size][c].bounds;
            const QRectF grown = withGap(bounds);
            QList<int> blockers;
            for (int k = 0; k < placement.choices.size(); ++k) {
                if (k != i && placement.choices[k].placed() &&
                    grown.intersects(placement.candidate(k).bounds))
                    blockers.append(k);
            }
            if (blockers.size() != 1)
                continue;
            const int j = blockers[0];
            const Pending &blocker = placement.order[j];
            for (int sj = 0; sj < blocker.bySize.size(); ++sj) {
                for (int cj = 0; cj < blocker.bySize[sj].size(); ++cj) {
                    const QRectF elsewhere = blocker.bySize[sj][cj].bounds;
                    if (withGap(elsewhere).intersects(bounds) || !isClear(placement, elsewhere, i, j))
                        continue;
                    placement.choices[i] = {size, c, false};
                    placement.choices[j] = {sj, cj, false};
                    return true;
                }
            }
        }
    }
    return false;
}

/// Whatever still overlaps gets one more chance: move the single name in its way elsewhere.
void repairOverlaps(Placement &placement)
{
    for (int i = 0; i < placement.choices.size(); ++i) {
        if (placement.choices[i].overlaps)
            moveBlocker(placement, i);
    }
}

/// Gives the piece of each name that got a place its label there.
void applyPlacement(const Placement &placement, QList<CityModel::Piece> &pieces,
                    const QList<CityModel::Street> &streets)
{
    for (int k = 0; k < placement.order.size(); ++k) {
        const Choice &c = placement.choices[k];
        if (!c.placed())
            continue;
        const Candidate &candidate = placement.candidate(k);
        CityModel::Piece &p = pieces[placement.order[k].piece];
        const CityModel::Street &s = streets[p.street];
        CityModel::Label &label = p.label;
        label.text = s.name;
        label.centre = candidate.centre;
        label.vertical = candidate.vertical;
        label.bounds = candidate.bounds;
        label.font = CityModel::labelFont(s.rank, LabelSizes[c.size]);
        label.overlaps = c.overlaps;
        label.setOutline();
    }
}

} // namespace

void CityModel::placeLabels()
{
    QHash<int, QList<int>> byCell;
    for (int i = 0; i < m_pieces.size(); ++i)
        byCell[m_pieces[i].cell.y * GridWidth + m_pieces[i].cell.x].append(i);

    for (auto it = byCell.begin(); it != byCell.end(); ++it) {
        const QRectF allowed = labelArea({it.key() % GridWidth, it.key() / GridWidth});
        QList<Pending> pending;
        for (int i : it.value())
            pending.append(candidatesFor(i, m_pieces[i], m_streets[m_pieces[i].street], allowed));
        Placement placement = bestPlacement(pending, quint32(it.key()) * 2654435761u + 1);
        repairOverlaps(placement);
        applyPlacement(placement, m_pieces, m_streets);
    }
}

void CityModel::placeRiverLabels()
{
    m_riverLabels.clear();
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(20);
    font.setItalic(true);
    const QString text = QStringLiteral("р. Смородинка");
    const QFontMetricsF fm(font);
    const double width = fm.horizontalAdvance(text) + 8;

    for (size_t i = 1; i < River.size(); ++i) {
        const GridPoint a = River[i - 1];
        const GridPoint b = River[i];
        if (a.y != b.y || std::abs(b.x - a.x) < 3)
            continue;
        // Bridges: vertical streets crossing this stretch of water.
        const double y = a.y * MapGrid::RowHeight;
        QList<double> crossings = {std::min(a.x, b.x) * double(MapGrid::ColumnWidth),
                                   std::max(a.x, b.x) * double(MapGrid::ColumnWidth)};
        for (const Piece &p : m_pieces) {
            for (int e = 0; e < p.path.elementCount(); e += 2) {
                const QPointF p1 = p.path.elementAt(e);
                const QPointF p2 = p.path.elementAt(e + 1);
                if (p1.x() == p2.x() && std::min(p1.y(), p2.y()) <= y && std::max(p1.y(), p2.y()) >= y &&
                    p1.x() > crossings[0] && p1.x() < crossings[1])
                    crossings.append(p1.x());
            }
        }
        std::sort(crossings.begin(), crossings.end());
        // One name per free stretch long enough, at most one per three cells.
        double lastPlaced = -1e9;
        for (int k = 1; k < crossings.size(); ++k) {
            const double gap = crossings[k] - crossings[k - 1];
            const double centre = (crossings[k] + crossings[k - 1]) / 2;
            if (gap < width + 40 || centre - lastPlaced < 3 * MapGrid::ColumnWidth)
                continue;
            Label label;
            label.text = text;
            label.font = font;
            label.centre = {centre, y};
            label.bounds = QRectF(centre - width / 2, y - fm.height() / 2, width, fm.height());
            label.setOutline();
            m_riverLabels.append(label);
            lastPlaced = centre;
        }
    }
}
