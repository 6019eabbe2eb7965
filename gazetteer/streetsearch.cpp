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
            *out++ = byte ? char(Cp1251::upper(*byte)) : kUnencodable;
        }
        m_ends.push_back(m_names.size());
    }
}

void StreetSearch::setText(const QString &searchText)
{
    m_text = searchText;
    const auto bytes = Cp1251::encode(searchText);
    m_matchesNothing = !bytes || bytes->contains(kUnencodable);
    m_folded = bytes ? Cp1251::upper(*bytes) : QByteArray();
}

bool StreetSearch::matches(int row) const
{
    if (row < 0 || row >= int(m_ends.size()) || m_matchesNothing)
        return false;
    const qsizetype begin = row == 0 ? 0 : m_ends[row - 1];
    const std::string_view name(m_names.constData() + begin, size_t(m_ends[row] - begin));
    return name.find(std::string_view(m_folded.constData(), size_t(m_folded.size()))) != name.npos;
}
