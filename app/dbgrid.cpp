#include "dbgrid.h"

#include "memorytable.h"
#include "scrollbar.h"
#include "tablemodel.h"
#include "textcelldelegate.h"
#include "titleheader.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionViewItem>

DBGrid::DBGrid(QWidget *parent) : QTableView(parent)
{
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setTabKeyNavigation(false);
    setShowGrid(true);
    updateGridStyle();
    setItemDelegate(new TextCellDelegate(this));
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    setHorizontalHeader(new TitleHeader(this));
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->viewport()->installEventFilter(this);
    // A double click on the column's edge opens the current street; it does not fit the column.
    disconnect(horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this, nullptr);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 3);
    // Every keystroke lays out the grid and both headers, each asking its bars for their size. The
    // view's own following of its bars (the row under the pointer as it scrolls, fetching more rows)
    // was tied to the bars it was made with; the headers never scroll by theirs.
    ScrollBar::useIn(this);
    ScrollBar::useIn(verticalHeader());
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &DBGrid::verticalScrollbarAction);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &DBGrid::verticalScrollbarValueChanged);
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, &DBGrid::horizontalScrollbarAction);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &DBGrid::horizontalScrollbarValueChanged);

    // The current row stays highlighted when the grid does not have the focus.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
}

void DBGrid::setDataSource(TableModel *source, MemoryTable *table)
{
    m_source = source;
    m_table = table;
    setModel(source);
    connect(source, &TableModel::currentModelRowChanged, this, &DBGrid::followCursor);
    connect(source, &QAbstractItemModel::modelReset, this, &DBGrid::followCursor);
    connect(source, &QAbstractItemModel::rowsRemoved, this, &DBGrid::followCursor);
    fitColumn();
    followCursor();
}

void DBGrid::fitColumn()
{
    const QFontMetrics fm(font());
    const QString title = model() ? model()->headerData(0, Qt::Horizontal).toString() : QString();
    const int width = qMax(30 * fm.horizontalAdvance(u'0') + 4,
                           QFontMetrics(horizontalHeader()->font()).horizontalAdvance(title) + 4);
    setColumnWidth(0, width);
}

int DBGrid::visibleRowCount() const
{
    const int rowHeight = qMax(1, verticalHeader()->defaultSectionSize());
    return qMax(1, viewport()->height() / rowHeight);
}

int DBGrid::firstWholeRow() const
{
    const int top = rowAt(0);
    if (top < 0)
        return 0;
    if (rowViewportPosition(top) < 0 && top + 1 < model()->rowCount())
        return top + 1;
    return top;
}

int DBGrid::lastWholeRow() const
{
    const int bottom = rowAt(viewport()->height() - 1);
    if (bottom < 0)
        return m_source->rowCount() - 1;
    // The row cut off at the foot would scroll into view and take the next key further down.
    if (rowViewportPosition(bottom) + rowHeight(bottom) > viewport()->height() && bottom > firstWholeRow())
        return bottom - 1;
    return bottom;
}

QItemSelectionModel::SelectionFlags DBGrid::selectionCommand(const QModelIndex &index,
                                                             const QEvent *event) const
{
    // The current row is always the one highlighted: a click where there is no row leaves it, and no
    // modifier takes it away.
    if (!index.isValid() || (event && event->type() == QEvent::MouseButtonRelease))
        return QItemSelectionModel::NoUpdate;
    return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
}

// The view keeps the room for the grid lines in every cell, and paintGrid() draws them, left to right;
// right to left, Qt's view draws them itself.
void DBGrid::updateGridStyle()
{
    setGridStyle(isRightToLeft() ? Qt::SolidLine : Qt::NoPen);
}

void DBGrid::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutDirectionChange)
        updateGridStyle();
    QTableView::changeEvent(event);
}

void DBGrid::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    paintGrid(event->region());
}

// The lines Qt's table view draws below every row and right of every column, over the part of each
// painted rectangle that the cells cover, but as solid fills: Qt draws them with a pen, a pixel at a
// time, some 800,000 instructions for the lines of a full grid.
void DBGrid::paintGrid(const QRegion &region)
{
    const QHeaderView *rows = verticalHeader();
    const QHeaderView *columns = horizontalHeader();
    if (!showGrid() || rows->count() == 0 || columns->count() == 0 || isRightToLeft())
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QColor color =
        QColor::fromRgba(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    const int cellsRight = columns->length() - columns->offset() - 1;
    const int cellsBottom = rows->length() - rows->offset() - 1;
    QPainter painter(viewport());
    for (QRect area : region) {
        area.setRight(qMin(area.right(), cellsRight));
        area.setBottom(qMin(area.bottom(), cellsBottom));
        if (!area.isValid())
            continue;
        const int top = rows->visualIndexAt(area.top());
        int bottom = rows->visualIndexAt(area.bottom());
        if (bottom < 0)
            bottom = rows->count() - 1;
        if (top < 0 || top > bottom)
            continue;
        int left = columns->visualIndexAt(area.left());
        int right = columns->visualIndexAt(area.right());
        if (left < 0)
            left = 0;
        if (right < 0)
            right = columns->count() - 1;
        for (int visual = top; visual <= bottom; ++visual) {
            const int row = rows->logicalIndex(visual);
            if (rows->isSectionHidden(row))
                continue;
            const int y = rowViewportPosition(row) + rowHeight(row) - 1;
            painter.fillRect(QRect(area.left(), y, area.width(), 1), color);
        }
        for (int visual = left; visual <= right; ++visual) {
            const int column = columns->logicalIndex(visual);
            if (columns->isSectionHidden(column))
                continue;
            const int x = columnViewportPosition(column) + columnWidth(column) - 1;
            painter.fillRect(QRect(x, area.top(), 1, area.height()), color);
        }
    }
}

void DBGrid::followCursor()
{
    if (!m_source || m_following)
        return;
    m_following = true;
    const int row = m_source->currentModelRow();
    if (row >= 0) {
        const QModelIndex index = m_source->index(row, 0);
        // A filter pass reports both a reset and the cursor's move: the second finds the row in place.
        if (index != currentIndex() || !selectionModel()->isRowSelected(row))
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
        scrollTo(index);
    } else {
        selectionModel()->clear();
    }
    m_following = false;
}

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (m_following || !m_source || !current.isValid())
        return;
    m_following = true;
    m_source->setCurrentModelRow(current.row());
    m_following = false;
}

void DBGrid::moveToModelRow(int row)
{
    if (!m_source || m_source->rowCount() == 0)
        return;
    m_source->setCurrentModelRow(qBound(0, row, m_source->rowCount() - 1));
}

void DBGrid::moveBy(int rows)
{
    if (!m_table)
        return;
    for (int i = 0; i < rows && !m_table->eof(); ++i)
        m_table->next();
    for (int i = 0; i > rows && !m_table->bof(); --i)
        m_table->prior();
}

bool DBGrid::event(QEvent *event)
{
    // Tab and Shift+Tab move through the rows instead of moving the focus.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QTableView::event(event);
}

void DBGrid::keyPressEvent(QKeyEvent *event)
{
    emit keyDown(event);
    event->accept();
    if (!m_table)
        return;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Up:
        ctrl ? moveToModelRow(firstWholeRow()) : moveBy(-1);
        break;
    case Qt::Key_Down:
        ctrl ? moveToModelRow(lastWholeRow()) : moveBy(1);
        break;
    case Qt::Key_PageUp:
        ctrl ? moveToModelRow(firstWholeRow()) : moveBy(-visibleRowCount());
        break;
    case Qt::Key_PageDown:
        ctrl ? moveToModelRow(lastWholeRow()) : moveBy(visibleRowCount());
        break;
    case Qt::Key_Home:
        m_table->first();
        break;
    case Qt::Key_End:
        m_table->last();
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Ctrl+Tab changes the page; Tab and Shift+Tab move by one row.
        if (ctrl)
            event->ignore();
        else
            moveBy(event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier) ? -1 : 1);
        break;
    case Qt::Key_Delete:
        if (ctrl)
            confirmDelete();
        break;
    default:
        // Ctrl+Tab and the like belong to the window; typed characters do nothing here.
        if (ctrl || event->text().isEmpty())
            event->ignore();
        break;
    }
}

void DBGrid::confirmDelete()
{
    if (m_table->currentRow() < 0)
        return;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Подтверждение"), QStringLiteral("Удалить запись?"),
                    QMessageBox::NoButton, this);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() != cancel)
        m_table->deleteRecord();
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit dblClick();
}

bool DBGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        emit dblClick();
    return QTableView::eventFilter(watched, event);
}
