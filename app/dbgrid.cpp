/*
 * Shows the rows of a TableModel and keeps the highlighted row and the table's cursor in step in
 * both directions. Keys move the cursor through MemoryTable or TableModel, and the model's signals
 * then bring the view along through followCursor(). Clicks go the other way: the selection changes
 * and currentChanged() passes the row to the model. Both paths share m_following, which stops one
 * from setting off the other. Call setDataSource() before the grid can handle navigation keys.
 */
#include "dbgrid.h"

#include "memorytable.h"
#include "tablemodel.h"
#include "titleheader.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

DBGrid::DBGrid(QWidget *parent) : QTableView(parent)
{
    // Screen readers name the grid as its tab names it.
    setAccessibleName(QStringLiteral("Список улиц"));
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setTabKeyNavigation(false);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    setHorizontalHeader(new TitleHeader(this));
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    // Mouse events of the header arrive at its viewport, so the filter that turns a double click
    // there into dblClick() has to sit on the viewport.
    horizontalHeader()->viewport()->installEventFilter(this);
    // A double click on the column's edge opens the current street; it does not fit the column.
    disconnect(horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this, nullptr);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 3);

    // The current row stays highlighted when the grid does not have the focus.
    QPalette p = palette();
    // Only the inactive colour group is changed, by copying the active highlight colours into it.
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
}

void DBGrid::setDataSource(TableModel *source, MemoryTable *table)
{
    m_source = source;
    m_table = table;
    // The model has to be set before the calls below: fitColumn() reads the title from it, and
    // followCursor() needs the selection model that comes with it.
    setModel(source);
    connect(source, &TableModel::currentModelRowChanged, this, &DBGrid::followCursor);
    connect(source, &QAbstractItemModel::modelReset, this, &DBGrid::followCursor);
    connect(source, &QAbstractItemModel::rowsRemoved, this, &DBGrid::followCursor);
    fitColumn();
    followCursor();
}

void DBGrid::fitColumn()
{
    // With digits 8 pixels wide the minimum is 30 * 8 + 4 = 244; a title 260 pixels wide raises
    // the column to 264. The title is measured in the header's own font, which may differ from the
    // grid's.
    const QFontMetrics fm(font());
    const QString title = model() ? model()->headerData(0, Qt::Horizontal).toString() : QString();
    const int width = qMax(30 * fm.horizontalAdvance(u'0') + 4,
                           QFontMetrics(horizontalHeader()->font()).horizontalAdvance(title) + 4);
    setColumnWidth(0, width);
}

int DBGrid::visibleRowCount() const
{
    // The inner limit keeps the division from being by zero, and the outer one makes Page Up and
    // Page Down move by at least one row even in a very low grid.
    const int rowHeight = qMax(1, verticalHeader()->defaultSectionSize());
    return qMax(1, viewport()->height() / rowHeight);
}

int DBGrid::firstWholeRow() const
{
    // rowAt() gives the row under the top edge, which may be partly scrolled out. If row 5 starts
    // at y = -7, the answer is row 6, unless row 5 is the last one. An empty view gives 0.
    const int top = rowAt(0);
    if (top < 0)
        return 0;
    if (rowViewportPosition(top) < 0 && top + 1 < model()->rowCount())
        return top + 1;
    return top;
}

int DBGrid::lastWholeRow() const
{
    // In a viewport 100 pixels high with rows of 18, the row at y = 99 is row 5, which ends at
    // 108, so row 4 is returned. When no row reaches the foot the last row is taken; for an empty
    // table that is -1, which moveToModelRow() turns away.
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

void DBGrid::followCursor()
{
    // While currentChanged() is handing a row to the model, the model's signals can come back
    // here; the flag ends that round at once.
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
        // No current row in the model means nothing may stay highlighted, so both the selection
        // and the current index are dropped.
        selectionModel()->clear();
    }
    m_following = false;
}

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The base class runs first in every case, so the view does its own work for the new index
    // even when the change came from followCursor() and must not go back to the model.
    QTableView::currentChanged(current, previous);
    if (m_following || !m_source || !current.isValid())
        return;
    m_following = true;
    m_source->setCurrentModelRow(current.row());
    m_following = false;
}

void DBGrid::moveToModelRow(int row)
{
    // An empty table is turned away first, because qBound() needs an upper limit that is not below
    // 0.
    if (!m_source || m_source->rowCount() == 0)
        return;
    m_source->setCurrentModelRow(qBound(0, row, m_source->rowCount() - 1));
}

void DBGrid::moveBy(int rows)
{
    if (!m_table)
        return;
    // The sign of rows picks the loop: for 3 this one calls next() up to three times and the other
    // is skipped, for -3 the reverse. Each stops early at its end of the table.
    for (int i = 0; i < rows && !m_table->eof(); ++i)
        m_table->next();
    for (int i = 0; i > rows && !m_table->bof(); --i)
        m_table->prior();
}

bool DBGrid::event(QEvent *event)
{
    // Tab and Shift+Tab move through the rows instead of moving the focus.
    if (event->type() == QEvent::KeyPress) {
        // QWidget::event() would use these two keys to change the focus before keyPressEvent() saw
        // them, so they are delivered directly.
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
    // The key counts as handled unless a branch below calls ignore(), which lets it go on to the
    // parent widget.
    event->accept();
    if (!m_table)
        return;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Up:
        // With Ctrl the jump stays within the rows in view; without it the cursor steps through
        // the table.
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
    // Without a current record there is nothing to delete, so the question is not asked.
    if (m_table->currentRow() < 0)
        return;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Подтверждение"), QStringLiteral("Удалить запись?"),
                    QMessageBox::NoButton, this);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    // Escape or closing the box then reports the cancel button as clicked, so the comparison below
    // keeps the record.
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
