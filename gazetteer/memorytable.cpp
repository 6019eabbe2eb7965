/*
 * Keeps rows in per-field columns and moves a cursor over those that pass the filter. Row numbers
 * never change: deleting only marks a row, and the list of visible rows holds the row numbers in
 * ascending order. Cursor moves test rows directly with accepts(), so they work while controls are
 * disabled and the visible list is out of date; enabling controls rebuilds that list. Signals go
 * out only while controls are enabled.
 */
#include "memorytable.h"

#include "conversion.h"

#include <QVarLengthArray>

#include <algorithm>

namespace {

// The stored part of a String value: at most `size` characters, never half a surrogate pair.
QStringView cut(QStringView text, int size)
{
    // A size of 0 or less means no limit.
    if (size <= 0 || text.size() <= size)
        return text;
    qsizetype n = size;
    // With size 2, an "A" followed by a surrogate pair is cut to "A" alone. Reading text[n] is in
    // bounds because the text is longer than `size` here.
    if (text[n - 1].isHighSurrogate() && text[n].isLowSurrogate())
        --n;
    return text.first(n);
}

} // namespace

// The columns are counted from m_fields, as the parameter has been moved from by then. Members are
// initialised in declaration order, so m_fields has to be declared before m_columns.
MemoryTable::MemoryTable(QList<Field> fields, QObject *parent)
    : QObject(parent), m_fields(std::move(fields)), m_columns(m_fields.size())
{
}

MemoryTable::~MemoryTable() = default;

void MemoryTable::appendRecord(const QStringList &values)
{
    const QVarLengthArray<QStringView, 8> views(values.begin(), values.end());
    appendRecord(std::span<const QStringView>(views.data(), size_t(views.size())));
}

// Missing values count as empty and surplus ones are ignored. The new row becomes the current one
// even if the filter hides it.
void MemoryTable::appendRecord(std::span<const QStringView> values)
{
    const QList<Field> &fields = m_fields;
    const auto value = [values](qsizetype f) {
        return size_t(f) < values.size() ? values[size_t(f)] : QStringView();
    };
    // Every value is converted before anything is stored, so a bad one adds nothing.
    QVarLengthArray<std::optional<qint16>, 8> ints(fields.size());
    for (qsizetype f = 0; f < fields.size(); ++f) {
        if (fields[f].type == FieldType::SmallInt)
            ints[f] = textToSmallInt(value(f), fields[f].name);
    }

    const int row = m_rowCount;
    for (qsizetype f = 0; f < fields.size(); ++f) {
        Column &c = m_columns[size_t(f)];
        if (fields[f].type == FieldType::SmallInt) {
            // A null still stores a 0, so that ints and nulls both stay indexed by row.
            c.ints.push_back(ints[f].value_or(0));
            c.nulls.push_back(!ints[f]);
        } else {
            const QStringView text = cut(value(f), fields[f].size);
            c.chars.insert(c.chars.end(), text.utf16(), text.utf16() + text.size());
            // Texts lie end to end, and only their ends are kept: "ab", "" and "c" give the
            // characters "abc" with ends 2, 2 and 3.
            c.ends.push_back(qsizetype(c.chars.size()));
        }
    }
    m_deleted.push_back(false);
    ++m_rowCount;

    m_current = row;
    m_bof = m_eof = false;
    if (!controlsDisabled()) {
        // The new row has the highest number, so adding it at the back keeps the visible list
        // ascending.
        if (accepts(row))
            m_visible.push_back(row);
        emit refreshed();
        emit currentRowChanged();
    }
}

void MemoryTable::disableControls()
{
    ++m_disableCount;
}

void MemoryTable::enableControls()
{
    // Calls nest: only the one that brings the count back to 0 refreshes. A call without a
    // matching disableControls() does nothing.
    if (m_disableCount == 0 || --m_disableCount > 0)
        return;
    refresh();
    emit refreshed();
    emit currentRowChanged();
}

// A deleted row is rejected whether or not the filter is on. With the filter on but no function
// set, every other row passes.
bool MemoryTable::accepts(int row) const
{
    if (m_deleted[row])
        return false;
    if (!m_filtered)
        return true;
    return !m_filter || m_filter(*this, row);
}

// Leaves m_bof and m_eof to the callers, which set them beforehand so that a slot reacting to the
// signal sees the right flags.
void MemoryTable::setCurrent(int row)
{
    if (row == m_current)
        return;
    m_current = row;
    if (!controlsDisabled())
        emit currentRowChanged();
}

// Sets bof although the cursor is on a row. Both flags are set only when no row passes, and the
// cursor is then -1.
void MemoryTable::first()
{
    for (int r = 0; r < m_rowCount; ++r) {
        if (accepts(r)) {
            m_bof = true;
            m_eof = false;
            setCurrent(r);
            return;
        }
    }
    m_bof = m_eof = true;
    setCurrent(-1);
}

void MemoryTable::last()
{
    for (int r = m_rowCount - 1; r >= 0; --r) {
        if (accepts(r)) {
            m_bof = false;
            m_eof = true;
            setCurrent(r);
            return;
        }
    }
    m_bof = m_eof = true;
    setCurrent(-1);
}

// When no further row passes, the cursor stays on the last one and only eof is set. A loop over
// three rows therefore ends at the third next().
void MemoryTable::next()
{
    if (m_eof || m_current < 0)
        return;
    m_bof = false;
    for (int r = m_current + 1; r < m_rowCount; ++r) {
        if (accepts(r)) {
            setCurrent(r);
            return;
        }
    }
    m_eof = true;
}

void MemoryTable::prior()
{
    if (m_bof || m_current < 0)
        return;
    m_eof = false;
    for (int r = m_current - 1; r >= 0; --r) {
        if (accepts(r)) {
            setCurrent(r);
            return;
        }
    }
    m_bof = true;
}

// Finds the first match that also passes the filter. On failure the cursor and its flags stay as
// they were. A String field is compared with the plain decimal text, so 7 matches "7" but not
// "07".
bool MemoryTable::locate(int f, int value)
{
    if (f < 0 || f >= m_fields.size())
        return false;
    const bool integer = m_fields[f].type == FieldType::SmallInt;
    const QString text = QString::number(value);
    for (int r = 0; r < m_rowCount; ++r) {
        const bool equal = integer ? m_columns[f].ints[r] == value : stringViewAt(r, f) == text;
        if (equal && accepts(r)) {
            m_bof = m_eof = false;
            setCurrent(r);
            return true;
        }
    }
    return false;
}

int MemoryTable::fieldAsInteger(int field) const
{
    return m_current < 0 ? 0 : integerAt(m_current, field);
}

QString MemoryTable::fieldAsString(int field) const
{
    return m_current < 0 ? QString() : stringAt(m_current, field);
}

// Returns 0 for a null and for a position outside the table as well; isNullAt() tells a null from
// a stored 0. A String field is converted at each call and throws CitymapError if its text is no
// 16-bit integer.
int MemoryTable::integerAt(int row, int field) const
{
    if (row < 0 || row >= m_rowCount || field < 0 || field >= m_fields.size())
        return 0;
    if (m_fields[field].type == FieldType::SmallInt)
        return m_columns[field].ints[row];
    return textToSmallInt(stringViewAt(row, field), m_fields[field].name).value_or(0);
}

QString MemoryTable::stringAt(int row, int field) const
{
    if (row < 0 || row >= m_rowCount || field < 0 || field >= m_fields.size())
        return {};
    if (m_fields[field].type == FieldType::String)
        return stringViewAt(row, field).toString();
    return m_columns[field].nulls[row] ? QString() : QString::number(m_columns[field].ints[row]);
}

bool MemoryTable::isNullAt(int row, int field) const
{
    if (row < 0 || row >= m_rowCount || field < 0 || field >= m_fields.size())
        return true;
    if (m_fields[field].type == FieldType::SmallInt)
        return m_columns[field].nulls[row];
    return stringViewAt(row, field).isEmpty();
}

// The view points into the column's storage, so appending a record may invalidate it.
QStringView MemoryTable::stringViewAt(int row, int field) const
{
    if (row < 0 || row >= m_rowCount || field < 0 || field >= m_fields.size() ||
        m_fields[field].type != FieldType::String)
        return {};
    const Column &c = m_columns[field];
    // A text starts where the previous row's ends; equal ends mean an empty text.
    const qsizetype begin = row == 0 ? 0 : c.ends[row - 1];
    return QStringView(c.chars.data() + begin, c.ends[row] - begin);
}

void MemoryTable::setFiltered(bool on)
{
    if (on == m_filtered)
        return;
    // The flag has to change first, because refresh() and accepts() read it. If the filter throws,
    // it is put back to match the old view, which refresh() has left in place.
    m_filtered = on;
    try {
        refresh();
    } catch (...) {
        m_filtered = !on;
        throw;
    }
    moveToFirstVisible();
}

// To be called when the filter's criteria have changed while it is on; setFiltered(true) would
// return at once then.
void MemoryTable::refilter()
{
    if (!m_filtered)
        return;
    refresh();
    moveToFirstVisible();
}

void MemoryTable::moveToFirstVisible()
{
    // The view was just built with the criteria of this moment, so its first row is the first
    // row that passes.
    m_bof = true;
    m_eof = visibleCount() == 0;
    // Assigned directly, not through setCurrent(), so that both signals below go out even when the
    // row number is the same. An empty view gives -1.
    m_current = visibleRowAt(0);
    if (!controlsDisabled()) {
        emit refreshed();
        emit currentRowChanged();
    }
}

void MemoryTable::refresh()
{
    // Built aside, so that a filter that throws leaves the view as it was.
    std::vector<int> visible;
    if (m_filtered && m_filterRows) {
        // The range function takes precedence over the row-by-row filter. It has to deliver
        // ascending rows without repeats, since visibleIndexOf() searches by halving. Deleted rows
        // are taken out afterwards, so it need not know of them.
        m_filterRows(0, m_rowCount, visible);
        std::erase_if(visible, [this](int r) { return bool(m_deleted[size_t(r)]); });
    } else {
        for (int r = 0; r < m_rowCount; ++r) {
            if (accepts(r))
                visible.push_back(r);
        }
    }
    m_visible.swap(visible);
}

// Takes the row out of the visible list between its two removal signals, then picks the new
// current row. The row's data stays in the columns.
void MemoryTable::deleteRecord()
{
    if (m_current < 0)
        return;
    const int row = m_current;
    const int visibleIndex = visibleIndexOf(row);
    // Read once, so that the two removal signals come as a pair even if a slot changes the
    // controls in between.
    const bool signalling = !controlsDisabled();

    if (signalling && visibleIndex >= 0)
        emit rowAboutToBeRemoved(visibleIndex);
    m_deleted[row] = true;
    ++m_deletedCount;
    if (visibleIndex >= 0)
        m_visible.erase(m_visible.begin() + visibleIndex);
    if (signalling && visibleIndex >= 0)
        emit rowRemoved(visibleIndex);

    // The next passing row is preferred, then the nearest one before. With rows 2, 5 and 8
    // visible, deleting 5 moves to 8, and deleting 8 after that moves to 2.
    int replacement = -1;
    for (int r = row + 1; r < m_rowCount && replacement < 0; ++r) {
        if (accepts(r))
            replacement = r;
    }
    for (int r = row - 1; r >= 0 && replacement < 0; --r) {
        if (accepts(r))
            replacement = r;
    }
    m_bof = m_eof = replacement < 0;
    m_current = replacement;
    if (signalling)
        emit currentRowChanged();
}

// A hidden, deleted or out-of-range row is ignored and leaves the cursor alone.
void MemoryTable::setCurrentRow(int row)
{
    if (row < 0 || row >= m_rowCount || row == m_current || !accepts(row))
        return;
    m_bof = m_eof = false;
    setCurrent(row);
}

int MemoryTable::recordCount() const
{
    return m_rowCount - m_deletedCount;
}

bool MemoryTable::isDeleted(int row) const
{
    return row >= 0 && row < m_rowCount && m_deleted[row];
}

const std::vector<int> &MemoryTable::visibleRows() const
{
    return m_visible;
}

int MemoryTable::visibleCount() const
{
    return int(m_visible.size());
}

int MemoryTable::visibleRowAt(int index) const
{
    return index >= 0 && index < visibleCount() ? m_visible[size_t(index)] : -1;
}

int MemoryTable::visibleIndexOf(int row) const
{
    // Binary search, which relies on the ascending order. In rows 1, 4 and 6, looking up 4 gives
    // index 1; looking up 5 lands on 6, which differs, so the answer is -1.
    const auto it = std::lower_bound(m_visible.begin(), m_visible.end(), row);
    return it != m_visible.end() && *it == row ? int(it - m_visible.begin()) : -1;
}
