#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

/// One cell of one map sheet: the sheet's number, the row letter and the column number, as a link row
/// names it, a link button shows it and the map view centres it.
struct MapCell
{
    int PictNum = 0;
    QString Letter;
    int Kvadrat = 0;

    /// The character that picks the row: the first of Letter, or a null character when Letter is empty.
    QChar rowLetter() const { return Letter.isEmpty() ? QChar() : Letter.front(); }
    /// The top of the cell's row measured from row А; throws CitymapError for a letter that names no row.
    int rowOffset() const;
    /// "%d %s-%d" with PictNum, Letter and Kvadrat, e.g. "10 А-3": the caption of the cell's link button.
    QString caption() const;

    /// Whether `letter` is exactly one of the grid's row letters.
    static bool isRowLetter(QStringView letter);

    friend bool operator==(const MapCell &, const MapCell &) = default;
};
