#pragma once

#include <QTableView>

class MemoryTable;
class TableModel;

/// The street grid: a read-only, single-column view of a table whose current row follows the table's
/// cursor and moves it. The grid's own keys move the cursor through the view; typed characters do
/// nothing; Ctrl+Delete removes the current row after a confirmation.
class DBGrid : public QTableView
{
    Q_OBJECT
public:
    explicit DBGrid(QWidget *parent = nullptr);

    /// Binds the grid to `source`, which shows `table`.
    void setDataSource(TableModel *source, MemoryTable *table);
    /// Width of the single column: 30 digit widths plus 4, at least the title's width plus 4.
    void fitColumn();
    /// Rows that fit in the grid's viewport (at least 1).
    int visibleRowCount() const;

signals:
    /// A key went down; sent before the grid handles the key itself.
    void keyDown(QKeyEvent *event);
    /// The left button was double-clicked anywhere in the grid.
    void dblClick();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;

private:
    void followCursor();
    void moveBy(int rows);
    /// The first and the last row wholly in view (the last row when the view reaches below it).
    int firstWholeRow() const;
    int lastWholeRow() const;
    void moveToModelRow(int row);
    void confirmDelete();

    TableModel *m_source = nullptr;
    MemoryTable *m_table = nullptr;
    bool m_following = false;
};
