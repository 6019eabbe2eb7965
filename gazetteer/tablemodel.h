#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

class MemoryTable;

/// The grid's view of a MemoryTable: one model row per visible table row, one column per listed
/// field, read-only. Keeps the view's current row and the table's cursor in step.
class TableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    /// A column of the view: the table's field by its index, and the column's title.
    struct Column
    {
        int field;
        QString title;
    };
    /// `columns`, in display order.
    TableModel(MemoryTable *table, const QList<Column> &columns, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    /// The model row of the table's current row, or -1.
    int currentModelRow() const;
    /// Moves the table's cursor to the row shown as model row `row`.
    void setCurrentModelRow(int row);
    /// The table row shown as model row `row`, or -1.
    int tableRow(int row) const;

signals:
    void currentModelRowChanged(int row);

private:
    MemoryTable *m_table;
    QList<int> m_fields;
    QStringList m_titles;
};
