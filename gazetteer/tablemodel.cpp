/*
 * Shows a table's visible rows to Qt views without storing them: counts, cells and the current row
 * are read from the table at each call. The table's signals become model resets, row removals and
 * current-row notices. Model rows are translated to table rows through tableRow(), model columns
 * to fields through m_fields.
 */
#include "tablemodel.h"

#include "memorytable.h"

TableModel::TableModel(MemoryTable *table, const QList<Column> &columns, QObject *parent)
    : QAbstractTableModel(parent), m_table(table)
{
    for (const auto &[field, title] : columns) {
        m_fields.append(field);
        m_titles.append(title);
    }
    connect(table, &MemoryTable::refreshed, this, [this] {
        beginResetModel();
        endResetModel();
    });
    // rowCount() reads the table live, so this must arrive before the row goes and rowRemoved()
    // after it, or views would see a wrong count.
    connect(table, &MemoryTable::rowAboutToBeRemoved, this,
            [this](int row) { beginRemoveRows(QModelIndex(), row, row); });
    connect(table, &MemoryTable::rowRemoved, this, [this] { endRemoveRows(); });
    connect(table, &MemoryTable::currentRowChanged, this,
            [this] { emit currentModelRowChanged(currentModelRow()); });
}

int TableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table->visibleCount();
}

int TableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant TableModel::data(const QModelIndex &index, int role) const
{
    const int row = tableRow(index.row());
    if (role != Qt::DisplayRole || row < 0 || index.column() < 0 || index.column() >= m_fields.size())
        return {};
    return m_table->stringAt(row, m_fields[index.column()]);
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_titles.size())
        return m_titles[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

int TableModel::currentModelRow() const
{
    const int row = m_table->currentRow();
    // Also -1 when the current row is not among the visible ones.
    return row < 0 ? -1 : m_table->visibleIndexOf(row);
}

void TableModel::setCurrentModelRow(int row)
{
    // A model row out of range gives -1 here and leaves the cursor where it is.
    const int tableRowIndex = tableRow(row);
    if (tableRowIndex >= 0)
        m_table->setCurrentRow(tableRowIndex);
}

int TableModel::tableRow(int row) const
{
    return m_table->visibleRowAt(row);
}
