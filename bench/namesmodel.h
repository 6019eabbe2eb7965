#pragma once

#include <QAbstractTableModel>
#include <QStringList>

/// The least model a table view of names needs: the bare windows' model, and the
/// minimal program's.
class NamesModel : public QAbstractTableModel
{
public:
    NamesModel(const QStringList &names, QObject *parent) : QAbstractTableModel(parent), m_names(names) {}

    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : int(m_names.size());
    }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(m_names.at(index.row())) : QVariant();
    }

private:
    QStringList m_names;
};
