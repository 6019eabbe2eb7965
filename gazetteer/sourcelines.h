#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

/// An ordered list of text lines held in one buffer, as the gazetteer's source lines are: read line
/// by line without a string per line. Lines of Windows-1251 text stay in their bytes (for a
/// compiled-in file without a copy of them) and each line is decoded only when it is read, so the
/// lines cost no UTF-16 copy of the whole text for as long as they are kept.
class SourceLines
{
public:
    SourceLines() = default;
    explicit SourceLines(const QStringList &lines);
    /// The lines of Windows-1251 text, split on LF, CRLF and a lone CR; no line keeps a CR, and a final
    /// line break does not make an extra empty line. The bytes are shared, not copied: a QByteArray
    /// made with fromRawData() must outlive the lines.
    static SourceLines fromCp1251(const QByteArray &cp1251);

    qsizetype size() const { return qsizetype(m_ends.size()); }
    bool isEmpty() const { return m_ends.empty(); }
    /// Line `i`; the view is into the lines themselves or into `buffer`, and is valid until either
    /// changes.
    QStringView at(qsizetype i, QString &buffer) const;
    QStringList toStringList() const;

private:
    qsizetype start(qsizetype i) const
    {
        return i == 0 ? 0 : m_ends[size_t(i) - 1] + m_breaks[size_t(i) - 1];
    }

    QString m_text;                      ///< UTF-16 lines, when made from strings
    QByteArray m_bytes;                  ///< Windows-1251 lines, when made from bytes
    std::vector<qsizetype> m_ends;       ///< where each line's text ends
    std::vector<unsigned char> m_breaks; ///< the length of the line break after each line
};
