#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <span>
#include <vector>

/// An in-memory table of typed fields with a current-row cursor, an optional row filter and
/// positioning by key. Rows keep the order in which they were appended.
///
/// Attached views learn about changes through the signals; while controls are disabled no signal
/// is emitted, and enableControls() emits refreshed() once.
class MemoryTable : public QObject
{
    Q_OBJECT
public:
    enum class FieldType { SmallInt, String };
    struct Field
    {
        QString name;
        FieldType type;
        int size = 0; ///< maximum length of a String field, in characters
    };
    /// Filter callback: returns whether the current row (the one being tested) is accepted.
    using FilterRecord = std::function<bool(const MemoryTable &table, int row)>;

    explicit MemoryTable(QList<Field> fields, QObject *parent = nullptr);
    ~MemoryTable() override;

    const QList<Field> &fields() const { return m_fields; }

    /// Appends a row from text values in field order (missing values are empty text), converting
    /// them to the field types; the new row becomes current. Throws CitymapError on a bad value,
    /// and then nothing is added.
    void appendRecord(const QStringList &values);
    /// The same from views of the values, which are copied.
    void appendRecord(std::span<const QStringView> values);

    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }

    /// Makes the visible row whose field `field` equals `value` current; returns false and keeps the
    /// current row when there is none. A field out of range finds nothing.
    bool locate(int field, int value);

    /// Values of the current row; 0 and the empty text when there is no current row. A field out of
    /// range reads as 0 and the empty text.
    int fieldAsInteger(int field) const;
    QString fieldAsString(int field) const;

    /// Values of any live row, by row index and field index, without moving the cursor.
    int integerAt(int row, int field) const;
    QString stringAt(int row, int field) const;
    bool isNullAt(int row, int field) const;
    /// The text of a String field of any row, without a copy; valid until the next append.
    QStringView stringViewAt(int row, int field) const;

    bool filtered() const { return m_filtered; }
    /// A real change moves to the first visible row and refreshes the views; setting the value
    /// the switch already has does nothing.
    void setFiltered(bool on);
    /// Also drops the one-pass filter, which belongs to the callback it was set with.
    void setOnFilterRecord(FilterRecord filter)
    {
        m_filter = std::move(filter);
        m_filterRows = nullptr;
    }
    /// The present filter's accepted rows found in one pass: appends to `rows`, in ascending order,
    /// the rows of [begin, end) that the filter record callback accepts (deleted rows may be among
    /// them). When set, building a filtered view asks it instead of testing row by row.
    using FilterRows = std::function<void(int begin, int end, std::vector<int> &rows)>;
    void setOnFilterRows(FilterRows rows) { m_filterRows = std::move(rows); }
    /// Applies the filter's present criteria: a filtered table rebuilds its view, moves to its first
    /// row and refreshes the views, as switching the filter off and on again would, but in one pass;
    /// an unfiltered table does nothing.
    void refilter();

    /// Removes the current row for the rest of the run; the next visible row becomes current, or
    /// the previous one when it was the last. Does nothing without a current row.
    void deleteRecord();

    /// The current row's index among all rows (live and deleted), or -1.
    int currentRow() const { return m_current; }
    /// Makes `row` current if it is a live, visible row; used by views.
    void setCurrentRow(int row);

    /// Live rows, filter ignored.
    int recordCount() const;
    /// All rows ever appended, deleted ones included: the bound of row indices.
    int rowCount() const { return m_rowCount; }
    bool isDeleted(int row) const;
    /// The visible rows as of the last refresh (filter switch, re-attach, deletion), in table order.
    const std::vector<int> &visibleRows() const;
    /// The size of visibleRows() and its row at `index`, or -1.
    int visibleCount() const;
    int visibleRowAt(int index) const;
    /// Index of `row` in visibleRows(), or -1.
    int visibleIndexOf(int row) const;

signals:
    /// The visible rows changed wholesale; views reload.
    void refreshed();
    /// Row `visibleIndex` of the view is about to go / has gone (deleteRecord).
    void rowAboutToBeRemoved(int visibleIndex);
    void rowRemoved(int visibleIndex);
    /// The cursor moved (or the current row's identity changed).
    void currentRowChanged();

private:
    /// Values of one field for all rows, deleted ones included, so row indices never move.
    struct Column
    {
        std::vector<qint16> ints;    ///< SmallInt values, 0 where null
        std::vector<bool> nulls;     ///< SmallInt: whether the value is null
        std::vector<char16_t> chars; ///< String: the texts of all rows back to back
        std::vector<qsizetype> ends; ///< String: end of each row's text in chars
    };

    bool accepts(int row) const;
    void refresh();
    void moveToFirstVisible();
    void setCurrent(int row);

    QList<Field> m_fields;
    FilterRecord m_filter;
    FilterRows m_filterRows;
    bool m_filtered = false;
    int m_disableCount = 0;
    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;
    std::vector<int> m_visible;

    std::vector<Column> m_columns;
    std::vector<bool> m_deleted;
    int m_rowCount = 0;
    int m_deletedCount = 0;
};
