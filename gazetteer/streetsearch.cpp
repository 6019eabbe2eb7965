#include "streetsearch.h"

#include "cp1251.h"
#include "memorytable.h"

#include <string_view>

namespace {

// A name character without a Windows-1251 byte folds to NUL, which no search text can contain.
constexpr char kUnencodable = '\0';

} // namespace

void StreetSearch::setNames(const MemoryTable &streets)
{
    m_names.clear();
    m_ends.clear();
    const int field = streets.fieldIndex(QStringLiteral("StreetName"));
    const int rows = streets.rowCount();
    m_ends.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        const QStringView name = streets.stringViewAt(r, field);
        const qsizetype begin = m_names.size();
        m_names.resize(begin + name.size());
        char *out = m_names.data() + begin;
        for (const QChar c : name) {
            const auto byte = Cp1251::encodeChar(c);
            *out++ = byte ? char(*byte) : kUnencodable;
        }
        m_ends.push_back(m_names.size());
    }
    m_names = Cp1251::upper(m_names);
    findMatches();
}

void StreetSearch::setText(const QString &searchText)
{
    m_text = searchText;
    const auto bytes = Cp1251::encode(searchText);
    m_matchesNothing = !bytes || bytes->contains(kUnencodable);
    m_folded = bytes ? Cp1251::upper(*bytes) : QByteArray();
    findMatches();
}

// One search through all the names back to back, far cheaper than one search per name. A hit that
// runs over the end of its name is none, nor is any later one starting in that name, so after any
// hit the search goes on at the next name.
void StreetSearch::findMatches()
{
    m_matches.assign(m_ends.size(), !m_matchesNothing && m_folded.isEmpty());
    if (m_matchesNothing || m_folded.isEmpty())
        return;
    const std::string_view names(m_names.constData(), size_t(m_names.size()));
    const std::string_view text(m_folded.constData(), size_t(m_folded.size()));
    size_t row = 0;
    for (size_t at = names.find(text); at != names.npos;) {
        while (size_t(m_ends[row]) <= at)
            ++row;
        const size_t end = size_t(m_ends[row]);
        if (at + text.size() <= end)
            m_matches[row] = 1;
        at = names.find(text, end);
    }
}
