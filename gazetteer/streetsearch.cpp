#include "streetsearch.h"

#include "cp1251.h"
#include "gazetteer.h"
#include "memorytable.h"

#include <algorithm>
#include <string_view>

namespace {

// A name character without a Windows-1251 byte folds to NUL, which no search text can contain.
constexpr char Unencodable = '\0';

} // namespace

void StreetSearch::setNames(const MemoryTable &streets)
{
    m_names.clear();
    m_ends.clear();
    const int field = StreetField::StreetName;
    const int rows = streets.rowCount();
    m_ends.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        Cp1251::appendUpper(m_names, streets.stringViewAt(r, field), Unencodable);
        m_ends.push_back(m_names.size());
    }
    findMatches();
}

void StreetSearch::setText(const QString &searchText)
{
    m_text = searchText;
    const auto bytes = Cp1251::encode(searchText);
    const bool matchesNothing = !bytes || bytes->contains(Unencodable);
    QByteArray folded = bytes && !matchesNothing ? Cp1251::upper(*bytes) : QByteArray();
    // A name that contains the new text contains any part of it, so when the text grows around the
    // last one, which a user typing does at every keystroke, only the last matches can still match.
    const bool narrows = !m_matchesNothing && !m_folded.isEmpty() && folded.contains(m_folded);
    m_matchesNothing = matchesNothing;
    m_folded = std::move(folded);
    if (narrows)
        narrowMatches();
    else
        findMatches();
}

// One search through all the names back to back, far cheaper than one search per name. A hit that
// runs over the end of its name is none, nor is any later one starting in that name, so after any
// hit the search goes on at the next name.
void StreetSearch::findMatches()
{
    m_matches.assign(m_ends.size(), !m_matchesNothing && m_folded.isEmpty());
    m_rows.clear();
    if (m_matchesNothing || m_folded.isEmpty())
        return;
    const std::string_view names(m_names.constData(), size_t(m_names.size()));
    const std::string_view text(m_folded.constData(), size_t(m_folded.size()));
    size_t row = 0;
    for (size_t at = names.find(text); at != names.npos;) {
        while (size_t(m_ends[row]) <= at)
            ++row;
        const size_t end = size_t(m_ends[row]);
        if (at + text.size() <= end) {
            m_matches[row] = 1;
            m_rows.push_back(int(row));
        }
        at = names.find(text, end);
    }
}

void StreetSearch::narrowMatches()
{
    const std::string_view text(m_folded.constData(), size_t(m_folded.size()));
    auto kept = m_rows.begin();
    for (const int row : m_rows) {
        const qsizetype begin = row == 0 ? 0 : m_ends[size_t(row) - 1];
        const std::string_view name(m_names.constData() + begin, size_t(m_ends[size_t(row)] - begin));
        if (name.find(text) != name.npos)
            *kept++ = row;
        else
            m_matches[size_t(row)] = 0;
    }
    m_rows.erase(kept, m_rows.end());
}

void StreetSearch::appendMatchingRows(int begin, int end, std::vector<int> &rows) const
{
    begin = std::max(begin, 0);
    end = std::min(end, int(m_ends.size()));
    if (begin >= end || m_matchesNothing)
        return;
    if (m_folded.isEmpty()) {
        for (int r = begin; r < end; ++r)
            rows.push_back(r);
        return;
    }
    const auto from = std::lower_bound(m_rows.begin(), m_rows.end(), begin);
    const auto to = std::lower_bound(from, m_rows.end(), end);
    rows.insert(rows.end(), from, to);
}
