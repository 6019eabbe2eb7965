#pragma once

#include <QChar>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <optional>

/// The grid printed on every map sheet, in pixels of the sheet image: columns numbered from 1 at the
/// left, rows lettered А, Б, В from the top. The viewer, the sample-sheet drawer and the sample-city
/// generator all take it from here.
namespace MapGrid {
constexpr int ColumnWidth = 410;
constexpr int RowHeight = 370;
constexpr int FirstColumnLeft = 75; // left edge of column 1
constexpr int FirstRowTop = 50;     // top edge of row А
constexpr std::array<char16_t, 3> RowLetters = {u'А', u'Б', u'В'};
constexpr int RowCount = int(RowLetters.size());

/// The index of row `letter` counted from the top (А 0, Б 1, В 2), or -1 for any other character.
constexpr int rowIndex(QChar letter)
{
    for (int i = 0; i < RowCount; ++i) {
        if (letter.unicode() == RowLetters[i])
            return i;
    }
    return -1;
}

/// The file of sheet `pictNum` in `picturesDir`: the number left-padded with "0" to two characters
/// ("05.jpg", "12.jpg", "100.jpg"). A negative number keeps its sign and is not padded ("-5.jpg").
QString sheetPath(const QString &picturesDir, int pictNum);

/// The top of row `letter` measured from row А: А 0, Б 370, В 740; any other letter throws
/// CitymapError "Неправильная буква "<letter>"".
int LetterToRowOffset(QChar letter);

/// The horizontal scroll position that centres column `kvadrat` in a view `clientWidth` wide, before
/// the scroll bar clamps it.
int cellTargetX(int kvadrat, int clientWidth);

/// The vertical scroll position that centres the row at `rowOffset` in a view `clientHeight` high,
/// before the scroll bar clamps it.
int cellTargetY(int rowOffset, int clientHeight);

/// The grid's outer edges on a sheet of `columns` columns: from the top-left of А-1 to the
/// bottom-right of В-<columns>.
constexpr QRect gridRect(int columns)
{
    return QRect(FirstColumnLeft, FirstRowTop, columns * ColumnWidth, RowCount * RowHeight);
}

/// A sheet of `columns` columns whose right and bottom margins are as wide as the left and top ones.
constexpr QSize sheetSize(int columns)
{
    return QSize(2 * FirstColumnLeft + columns * ColumnWidth, 2 * FirstRowTop + RowCount * RowHeight);
}

/// The cell in row `letter`, column `kvadrat` on its sheet, in pixels of the sheet image; throws as
/// LetterToRowOffset does for a letter that names no row.
QRect cellRect(QChar letter, int kvadrat);

/// A cell of a sheet: its row index (А 0) and column (from 1).
struct CellIndex
{
    int row = 0;
    int column = 0;
};

/// The cell that holds the point `at` (sheet pixels) on a sheet `sheetSize` big; nullopt in the margins
/// and in a column the sheet does not hold whole.
std::optional<CellIndex> cellAt(QPointF at, QSize sheetSize);
} // namespace MapGrid
