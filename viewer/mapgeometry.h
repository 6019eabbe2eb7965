#pragma once

#include <QChar>
#include <QString>

/// The grid printed on every map sheet, in pixels of the sheet image.
namespace MapGrid {
constexpr int ColumnWidth = 410;
constexpr int RowHeight = 370;
constexpr int FirstColumnLeft = 75; // left edge of column 1
constexpr int FirstRowTop = 50;     // top edge of row А
} // namespace MapGrid

/// The file of sheet `pictNum` in `picturesDir`: the number left-padded with "0" to two characters
/// ("05.jpg", "12.jpg", "100.jpg"). A negative number keeps its sign and is not padded ("-5.jpg").
QString SheetPath(const QString &picturesDir, int pictNum);

/// The top of row `letter` measured from row А: А 0, Б 370, В 740; any other letter throws
/// CitymapError "Неправильная буква "<letter>"".
int LetterToRowOffset(QChar letter);

/// The horizontal scroll position that centres column `kvadrat` in a view `clientWidth` wide, before
/// the scroll bar clamps it.
int CellTargetX(int kvadrat, int clientWidth);

/// The vertical scroll position that centres the row at `rowOffset` in a view `clientHeight` high,
/// before the scroll bar clamps it.
int CellTargetY(int rowOffset, int clientHeight);

/// A scroll bar's clamp: above `maximum` becomes `maximum`, then below 0 becomes 0.
int ClampScrollPosition(int value, int maximum);
