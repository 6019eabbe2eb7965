#include "sourcelines.h"

#include "cp1251.h"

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

SourceLines SourceLines::fromCp1251(QByteArrayView cp1251)
{
    SourceLines lines;
    lines.m_text = Cp1251::decode(cp1251);
    const QString &text = lines.m_text;
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != u'\n' && c != u'\r')
            continue;
        lines.m_ends.push_back(i);
        const bool crlf = c == u'\r' && i + 1 < size && text[i + 1] == u'\n';
        lines.m_breaks.push_back(crlf ? 2 : 1);
        if (crlf)
            ++i;
        start = i + 1;
    }
    if (start < size) {
        lines.m_ends.push_back(size);
        lines.m_breaks.push_back(0);
    }
    return lines;
}

QStringList SourceLines::toStringList() const
{
    QStringList lines;
    lines.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        lines.append(at(i).toString());
    return lines;
}
