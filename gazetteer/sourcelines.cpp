#include "sourcelines.h"

#include "cp1251.h"

#include <array>
#include <cstring>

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

/// Records the line ends of the `size` bytes at `text` into `ends` and `breaks`. Each line is found
/// with memchr, which scans many bytes at a time: a lone CR is rare, so the CRs are looked for only
/// within the stretch up to the next LF.
void splitLines(const char *text, qsizetype size, std::vector<qsizetype> &ends,
                std::vector<unsigned char> &breaks)
{
    const char *const end = text + size;
    const char *start = text;
    while (start < end) {
        const auto *lf = static_cast<const char *>(std::memchr(start, '\n', size_t(end - start)));
        const char *const stretchEnd = lf ? lf : end;
        // Lone CRs before the LF end lines of their own; a CR just before it belongs to it.
        while (const auto *cr =
                   static_cast<const char *>(std::memchr(start, '\r', size_t(stretchEnd - start)))) {
            if (cr + 1 == lf)
                break;
            ends.push_back(cr - text);
            breaks.push_back(1);
            start = cr + 1;
        }
        if (!lf)
            break;
        const bool crlf = lf > start && lf[-1] == '\r';
        ends.push_back(lf - text - (crlf ? 1 : 0));
        breaks.push_back(crlf ? 2 : 1);
        start = lf + 1;
    }
    if (start < end) {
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
    if (buffer.size() < length) // only grown, so that most lines cost no call to resize()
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
