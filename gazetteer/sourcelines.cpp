/*
 * Keeps lines back to back in one buffer, either UTF-16 text or Windows-1251 bytes, with each
 * line's end and break length beside it. Both ways of building fill these two lists in step, and
 * at() works out a line's span from them. Bytes are decoded through a table at each read.
 */
#include "sourcelines.h"

#include "cp1251.h"
#include "textlines.h"

#include <array>

namespace {

/// The character of every Windows-1251 byte.
const std::array<char16_t, 256> &characters()
{
    // Built on the first call only; decoding a line then takes one lookup per byte.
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
    TextLines::split(cp1251, lines.m_ends, lines.m_breaks);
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
    // The buffer may still be longer from an earlier line, so the view is cut to this one's
    // length.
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
