#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

class MemoryTable;

/// Case-insensitive substring search over the street names: every name is upper-cased in
/// Windows-1251 once, the search text once per change, and a row matches when the folded text
/// occurs in its folded name, byte for byte. Each change of the text or the names searches all
/// names in one pass, so that the per-row test is a lookup; a text that contains the last one searches
/// only the names the last one matched.
class StreetSearch
{
public:
    /// Folds the StreetName of every row of `streets`, deleted ones included, by row index.
    void setNames(const MemoryTable &streets);
    /// A text with a character outside Windows-1251 matches no name; the empty text matches all.
    void setText(const QString &searchText);
    const QString &text() const { return m_text; }

    /// Whether the name of `row` contains the search text; false for a row setNames() never saw.
    bool matches(int row) const
    {
        return row >= 0 && size_t(row) < m_matches.size() && m_matches[size_t(row)];
    }

    /// Appends the rows of [begin, end) whose names contain the search text to `rows`, in
    /// ascending order: the table's one-pass filter.
    void appendMatchingRows(int begin, int end, std::vector<int> &rows) const;

private:
    void findMatches();
    void narrowMatches();

    QByteArray m_names;            ///< folded names back to back
    std::vector<qsizetype> m_ends; ///< end of each row's name in m_names
    QString m_text;
    QByteArray m_folded;
    bool m_matchesNothing = false;
    std::vector<unsigned char> m_matches; ///< by row: whether its name contains the text
    std::vector<int> m_rows;              ///< the rows that match, ascending, unless all or none do
};
