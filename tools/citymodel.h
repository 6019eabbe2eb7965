#pragma once

#include "citylayout.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

/// The drawable city: every street's course through the cells the gazetteer gives it, laid out in
/// lanes so that parallel streets never share a line, with one name label per linked cell placed
/// inside that cell where it overlaps no other label. Coordinates are city pixels, each cell the size
/// of a map grid cell: global cell (x, y) covers [x * ColumnWidth, (x + 1) * ColumnWidth) by
/// [y * RowHeight, (y + 1) * RowHeight).
class CityModel
{
public:
    static constexpr int RiverWidth = 56;
    static constexpr int FullLabelSize = 15;

    enum class Rank { Minor, Normal, Major };

    struct Street
    {
        int key = 0;
        QString name;
        Rank rank = Rank::Normal;
        QList<CityLayout::GlobalCell> cells; ///< in the gazetteer's order, cells outside the mosaic left out
    };

    struct Label
    {
        QString text;
        QPointF centre;
        bool vertical = false; ///< written bottom to top
        QRectF bounds;         ///< axis-aligned, in city pixels
        QFont font;
        bool overlaps = false; ///< no free place was found
        QPainterPath outline;  ///< the text's glyphs, centred on (0, 0) and not yet turned

        void setOutline();
    };

    /// One street's piece inside one cell.
    struct Piece
    {
        int street = 0; ///< index into streets()
        CityLayout::GlobalCell cell;
        QPainterPath path;
        Label label;
    };

    /// A link the model could not place, for the caller's warnings.
    struct Rejected
    {
        int key;
        int sheet;
        QString letter;
        int column;
    };

    /// Builds the city from (key, name) pairs and (key, sheet, letter, column) links in gazetteer order.
    void addStreet(int key, const QString &name);
    void addLink(int key, int sheet, const QString &letter, int column);
    void layOut();

    const QList<Street> &streets() const { return m_streets; }
    const QList<Piece> &pieces() const { return m_pieces; }
    const QList<Rejected> &rejected() const { return m_rejected; }

    /// The river as a polyline in city pixels.
    QPainterPath riverPath() const;
    /// River name labels, placed where no street crosses the water.
    const QList<Label> &riverLabels() const { return m_riverLabels; }

    static QRectF cellRect(CityLayout::GlobalCell c)
    {
        return {double(c.x * MapGrid::ColumnWidth), double(c.y * MapGrid::RowHeight),
                double(MapGrid::ColumnWidth), double(MapGrid::RowHeight)};
    }
    /// Whether the river runs along any edge of the cell.
    static bool bordersRiver(CityLayout::GlobalCell c);
    static double streetWidth(Rank rank);
    static QFont labelFont(Rank rank, int pixelSize);

private:
    void placeLabels();
    void placeRiverLabels();

    QList<Street> m_streets;
    QHash<int, int> m_streetOfKey; ///< the first street with each key
    QList<Piece> m_pieces;
    QList<Rejected> m_rejected;
    QList<Label> m_riverLabels;
};
