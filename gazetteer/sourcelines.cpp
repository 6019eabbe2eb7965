#include "sourcelines.h"

#include "cp1251.h"

#include <array>

namespace {

/// The character of every Windows-1251 byte.
const std::array<char16_t, 256> &characters()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        QByteArray all(256, Qt::Uninitialized);
        for (int b = 0; b < 256; ++b)
            all[b] = char(b);
        const QString decoded = Cp1251::decode(all);
        for (int b = 0; b < 256; ++b)
            t[size_t(b)] = decoded[b].unicode();
        return t;
    }();
    return table;
}

/// Records the line ends of `text` (bytes or characters) into `ends` and `breaks`.
template <typename Text>
void splitLines(const Text &text, qsizetype size, std::vector<qsizetype> &ends,
                std::vector<unsigned char> &breaks)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = text[i];
        if (c != '\n' && c != '\r')
            continue;
        ends.push_back(i);
        const bool crlf = c == '\r' && i + 1 < size && text[i + 1] == '\n';
        breaks.push_back(crlf ? 2 : 1);
        if (crlf)
            ++i;
        start = i + 1;
    }
    if (start < size) {
        ends.push_back(size);
        breaks.push_back(0);
    }
}

} // namespace

SourceLines::SourceLines(const QStringList &lines)
{
    m_ends.reserve(size_t(lines.size()));
    m_breaks.reserve(size_t(lines.size()));
    for (const QString &line : lines) {
        m_text += line;
        m_ends.push_back(m_text.size());
        m_text += u'\n';
        m_breaks.push_back(1);
    }
}

SourceLines SourceLines::fromCp1251(const QByteArray &cp1251)
{
    SourceLines lines;
    lines.m_bytes = cp1251;
    splitLines(cp1251.constData(), cp1251.size(), lines.m_ends, lines.m_breaks);
    return lines;
}

QStringView SourceLines::at(qsizetype i, QString &buffer) const
{
    const qsizetype from = start(i);
    const qsizetype length = m_ends[size_t(i)] - from;
    if (m_bytes.isNull())
        return QStringView(m_text).sliced(from, length);
    const auto &table = characters();
    buffer.resize(length);
    char16_t *out = reinterpret_cast<char16_t *>(buffer.data());
    const auto *in = reinterpret_cast<const unsigned char *>(m_bytes.constData() + from);
    for (qsizetype k = 0; k < length; ++k)
        out[k] = table[in[k]];
    return QStringView(buffer.constData(), length);
}

QStringList SourceLines::toStringList() const
{
    QStringList lines;
    lines.reserve(size());
    QString buffer;
    for (qsizetype i = 0; i < size(); ++i)
        lines.append(at(i, buffer).toString());
    return lines;
}
