/*
 * Derives a cell's caption and row offset from its fields, leaving MapGrid to decide which letters
 * name rows.
 */
#include "mapcell.h"

#include "mapgeometry.h"

int MapCell::rowOffset() const
{
    return MapGrid::LetterToRowOffset(rowLetter());
}

QString MapCell::caption() const
{
    return QStringLiteral("%1 %2-%3").arg(PictNum).arg(Letter).arg(Kvadrat);
}

bool MapCell::isRowLetter(QStringView letter)
{
    return letter.size() == 1 && MapGrid::rowIndex(letter.front()) >= 0;
}
