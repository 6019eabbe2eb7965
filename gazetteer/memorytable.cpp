#include "memorytable.h"

#include "conversion.h"

#include <QVarLengthArray>

#include <algorithm>

namespace {

// The stored part of a String value: at most `size` characters, never half a surrogate pair.
QStringView cut(QStringView text, int size)
{
    if (size <= 0 || text.size() <= size)
        return text;
    qsizetype n = size;
    if (text[n - 1].isHighSurrogate() && text[n].isLowSurrogate())
        --n;
    return text.first(n);
}

} // namespace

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

void MemoryTable::appendRecord(std::span<const QStringView> values)
{
    const QList<Field> &fields = m_fields;
    const auto value = [values](qsizetype f) {
        return size_t(f) < values.size() ? values[size_t(f)] : QStringView();
    };
    // Every value is converted before anything is stored, so a bad one adds nothing.
    QVarLengthArray<int, 8> ints(fields.size());
    for (qsizetype f = 0; f < fields.size(); ++f) {
        if (fields[f].type == FieldType::SmallInt)
            ints[f] = smallIntOf(value(f), fields[f].name);
    }

    const int row = m_rowCount;
    for (qsizetype f = 0; f < fields.size(); ++f) {
        Column &c = m_columns[size_t(f)];
        if (fields[f].type == FieldType::SmallInt) {
            const bool null = ints[f] == NoSmallInt;
            const qint16 v = null ? 0 : qint16(ints[f]);
            if (row > 0 && v < c.ints.back())
                c.ascending = false;
            c.ints.push_back(v);
            c.nulls.push_back(null);
        } else {
            const QStringView text = cut(value(f), fields[f].size);
            c.chars.insert(c.chars.end(), text.utf16(), text.utf16() + text.size());
            c.ends.push_back(qsizetype(c.chars.size()));
        }
    }
    m_deleted.push_back(false);
    ++m_rowCount;

    if (m_keyRangeActive) {
        const Column &key = m_columns[m_hintField];
        if (!key.ascending)
            m_keyRangeActive = false;
        else if (m_keyRange.end == row && key.ints[row] == m_hintValue)
            ++m_keyRange.end;
    }

    m_current = row;
    m_bof = m_eof = false;
    if (!controlsDisabled()) {
        if (m_allVisible == row) {
            ++m_allVisible;
        } else {
            listAllRows();
            if (accepts(row))
                m_visible.push_back(row);
        }
        emit refreshed();
        emit currentRowChanged();
    }
}

void MemoryTable::reserve(qsizetype rows)
{
    for (int f = 0; f < m_fields.size(); ++f) {
        Column &c = m_columns[f];
        if (m_fields[f].type == FieldType::SmallInt) {
            c.ints.reserve(size_t(rows));
            c.nulls.reserve(size_t(rows));
        } else {
            c.ends.reserve(size_t(rows));
        }
    }
    m_deleted.reserve(size_t(rows));
}

void MemoryTable::disableControls()
{
    ++m_disableCount;
}

void MemoryTable::enableControls()
{
    if (m_disableCount == 0 || --m_disableCount > 0)
        return;
    refresh();
    emit refreshed();
    emit currentRowChanged();
}

bool MemoryTable::accepts(int row) const
{
    if (m_deleted[row])
        return false;
    if (!m_filtered)
        return true;
    if (m_keyRangeActive && (row < m_keyRange.begin || row >= m_keyRange.end))
        return false;
    return !m_filter || m_filter(*this, row);
}

MemoryTable::Range MemoryTable::scanRange() const
{
    if (m_filtered && m_keyRangeActive)
        return m_keyRange;
    return {0, m_rowCount};
}

void MemoryTable::setCurrent(int row)
{
    if (row == m_current)
        return;
    m_current = row;
    if (!controlsDisabled())
        emit currentRowChanged();
}

void MemoryTable::first()
{
    const Range range = scanRange();
    for (int r = range.begin; r < range.end; ++r) {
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
    const Range range = scanRange();
    for (int r = range.end - 1; r >= range.begin; --r) {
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

void MemoryTable::next()
{
    if (m_eof || m_current < 0)
        return;
    m_bof = false;
    const Range range = scanRange();
    for (int r = std::max(m_current + 1, range.begin); r < range.end; ++r) {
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
    const Range range = scanRange();
    for (int r = std::min(m_current - 1, range.end - 1); r >= range.begin; --r) {
        if (accepts(r)) {
            setCurrent(r);
            return;
        }
    }
    m_bof = true;
}

bool MemoryTable::locate(int f, int value)
{
    if (f < 0 || f >= m_fields.size())
        return false;
    const Column &c = m_columns[f];
    Range range = scanRange();
    auto found = [&](int r) {
        m_bof = m_eof = false;
        setCurrent(r);
        return true;
    };
    if (m_fields[f].type == FieldType::SmallInt) {
        if (c.ascending) {
            const auto begin = c.ints.begin() + range.begin;
            const auto end = c.ints.begin() + range.end;
            const auto [lo, hi] = std::equal_range(begin, end, value, [](int a, int b) { return a < b; });
            range = {int(lo - c.ints.begin()), int(hi - c.ints.begin())};
        }
        for (int r = range.begin; r < range.end; ++r) {
            if (c.ints[r] == value && accepts(r))
                return found(r);
        }
        return false;
    }
    const QString text = QString::number(value);
    for (int r = range.begin; r < range.end; ++r) {
        if (stringViewAt(r, f) == text && accepts(r))
            return found(r);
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

int MemoryTable::integerAt(int row, int field) const
{
    if (row < 0 || row >= m_rowCount || field < 0 || field >= m_fields.size())
        return 0;
    if (m_fields[field].type == FieldType::SmallInt)
        return m_columns[field].ints[row];
    return textToSmallInt(stringViewAt(row, field).toString(), m_fields[field].name).value_or(0);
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

QStringView MemoryTable::stringViewAt(int row, int field) const
{
    if (row < 0 || row >= m_rowCount || field < 0 || field >= m_fields.size() ||
        m_fields[field].type != FieldType::String)
        return {};
    const Column &c = m_columns[field];
    const qsizetype begin = row == 0 ? 0 : c.ends[row - 1];
    return QStringView(c.chars.data() + begin, c.ends[row] - begin);
}

void MemoryTable::setFiltered(bool on)
{
    if (on == m_filtered)
        return;
    m_filtered = on;
    try {
        refresh();
    } catch (...) {
        m_filtered = !on;
        throw;
    }
    moveToFirstVisible();
}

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
    m_current = visibleRowAt(0);
    if (!controlsDisabled()) {
        emit refreshed();
        emit currentRowChanged();
    }
}

void MemoryTable::setFilterKeyHint(int field, int value)
{
    m_hintField = field >= 0 && field < m_fields.size() ? field : NoField;
    m_hintValue = value;
}

void MemoryTable::computeKeyRange()
{
    m_keyRangeActive = false;
    if (m_hintField < 0 || m_fields[m_hintField].type != FieldType::SmallInt)
        return;
    const Column &c = m_columns[m_hintField];
    if (!c.ascending)
        return;
    const auto [lo, hi] =
        std::equal_range(c.ints.begin(), c.ints.end(), m_hintValue, [](int a, int b) { return a < b; });
    m_keyRange = {int(lo - c.ints.begin()), int(hi - c.ints.begin())};
    m_keyRangeActive = true;
}

void MemoryTable::refresh()
{
    if (m_filtered)
        computeKeyRange();
    if (!m_filtered && m_deletedCount == 0) {
        m_visible.clear();
        m_allVisible = m_rowCount;
        return;
    }
    // Built in the storage of the view before this one, so that a large view is not allocated (and
    // its pages faulted in) afresh on every switch.
    std::vector<int> visible;
    visible.swap(m_spare);
    visible.clear();
    const Range range = scanRange();
    visible.reserve(size_t(range.end - range.begin));
    if (m_filtered && m_filterRows) {
        m_filterRows(range.begin, range.end, visible);
        if (m_deletedCount > 0)
            std::erase_if(visible, [this](int r) { return bool(m_deleted[size_t(r)]); });
    } else {
        for (int r = range.begin; r < range.end; ++r) {
            if (accepts(r))
                visible.push_back(r);
        }
    }
    m_visible.swap(visible);
    m_spare.swap(visible);
    m_allVisible = -1;
}

void MemoryTable::listAllRows() const
{
    if (m_allVisible < 0)
        return;
    m_visible.resize(size_t(m_allVisible));
    for (int r = 0; r < m_allVisible; ++r)
        m_visible[size_t(r)] = r;
    m_allVisible = -1;
}

void MemoryTable::deleteRecord()
{
    if (m_current < 0)
        return;
    const int row = m_current;
    listAllRows();
    const int visibleIndex = visibleIndexOf(row);
    const bool signalling = !controlsDisabled();

    if (signalling && visibleIndex >= 0)
        emit rowAboutToBeRemoved(visibleIndex);
    m_deleted[row] = true;
    ++m_deletedCount;
    if (visibleIndex >= 0)
        m_visible.erase(m_visible.begin() + visibleIndex);
    if (signalling && visibleIndex >= 0)
        emit rowRemoved(visibleIndex);

    const Range range = scanRange();
    int replacement = -1;
    for (int r = std::max(row + 1, range.begin); r < range.end && replacement < 0; ++r) {
        if (accepts(r))
            replacement = r;
    }
    for (int r = std::min(row - 1, range.end - 1); r >= range.begin && replacement < 0; --r) {
        if (accepts(r))
            replacement = r;
    }
    m_bof = m_eof = replacement < 0;
    m_current = replacement;
    if (signalling)
        emit currentRowChanged();
}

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
    listAllRows();
    return m_visible;
}

int MemoryTable::visibleCount() const
{
    return m_allVisible >= 0 ? m_allVisible : int(m_visible.size());
}

int MemoryTable::visibleRowAt(int index) const
{
    if (index < 0 || index >= visibleCount())
        return -1;
    return m_allVisible >= 0 ? index : m_visible[size_t(index)];
}

int MemoryTable::visibleIndexOf(int row) const
{
    if (m_allVisible >= 0)
        return row >= 0 && row < m_allVisible ? row : -1;
    const auto it = std::lower_bound(m_visible.begin(), m_visible.end(), row);
    return it != m_visible.end() && *it == row ? int(it - m_visible.begin()) : -1;
}
