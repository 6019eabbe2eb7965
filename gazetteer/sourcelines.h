#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

/// An ordered list of text lines held in one buffer, as the gazetteer's source lines are: decoded once,
/// then read line by line without a string per line.
class SourceLines
{
public:
    SourceLines() = default;
    explicit SourceLines(const QStringList &lines);
    /// The lines of Windows-1251 text, split on LF, CRLF and a lone CR; no line keeps a CR, and a final
    /// line break does not make an extra empty line.
    static SourceLines fromCp1251(QByteArrayView cp1251);

    qsizetype size() const { return qsizetype(m_ends.size()); }
    bool isEmpty() const { return m_ends.empty(); }
    QStringView at(qsizetype i) const
    {
        const qsizetype start = i == 0 ? 0 : m_ends[size_t(i) - 1] + m_breaks[size_t(i) - 1];
        return QStringView(m_text).sliced(start, m_ends[size_t(i)] - start);
    }
    QStringList toStringList() const;

private:
    QString m_text;
    std::vector<qsizetype> m_ends;     ///< where each line's text ends in m_text
    std::vector<unsigned char> m_breaks; ///< the length of the line break after each line
};
