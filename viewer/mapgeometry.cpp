#include "mapgeometry.h"

#include "citymaperror.h"

#include <algorithm>
#include <limits>

namespace {

// The targets are worked out wide so that no column number or view size can overflow them.
int saturated(long long value)
{
    return int(
        std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

namespace MapGrid {

QString sheetPath(const QString &picturesDir, int pictNum)
{
    return picturesDir + u'/' + QString::number(pictNum).rightJustified(2, u'0') + QStringLiteral(".jpg");
}

int LetterToRowOffset(QChar letter)
{
    const int row = rowIndex(letter);
    if (row < 0) {
        // A null character stands for an empty letter and shows as nothing between the quotes.
        const QString shown = letter.isNull() ? QString() : QString(letter);
        throw CitymapError(QStringLiteral("Неправильная буква \"") + shown + u'"');
    }
    return row * RowHeight;
}

int cellTargetX(int kvadrat, int clientWidth)
{
    // C++ division truncates toward zero, as the centring needs for views narrower than a cell.
    return saturated((kvadrat - 1LL) * ColumnWidth + FirstColumnLeft - (clientWidth - 1LL * ColumnWidth) / 2);
}

int cellTargetY(int rowOffset, int clientHeight)
{
    return saturated(1LL * rowOffset + FirstRowTop - (clientHeight - 1LL * RowHeight) / 2);
}

std::optional<CellIndex> cellAt(QPointF at, QSize sheetSize)
{
    const int columns = std::max(0, sheetSize.width() - FirstColumnLeft) / ColumnWidth;
    const double x = (at.x() - FirstColumnLeft) / ColumnWidth;
    const double y = (at.y() - FirstRowTop) / RowHeight;
    if (!(x >= 0 && y >= 0 && x < columns && y < RowCount))
        return std::nullopt;
    return CellIndex{int(y), int(x) + 1};
}

} // namespace MapGrid

QRect MapGrid::cellRect(QChar letter, int kvadrat)
{
    const int top = FirstRowTop + LetterToRowOffset(letter);
    return QRect(FirstColumnLeft + (kvadrat - 1) * ColumnWidth, top, ColumnWidth, RowHeight);
}
