#pragma once

#include "memorytable.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

/// Loads a gazetteer with the program's own loading code and checks it against what the program
/// relies on: street keys equal to line numbers, names that fit, links grouped by street and naming
/// existing streets, and cells that exist on the map. Collects a summary and every violation with
/// its file and line; further checks (of the sheets, say) can add their own.
class GazetteerCheck
{
public:
    struct Source
    {
        QString fileName; ///< as reported in violations
        QStringList lines;
    };
    struct Violation
    {
        QString fileName;
        int line; ///< 1-based; 0 for the file as a whole
        QString text;
    };

    GazetteerCheck(Source streets, Source links);

    /// Loads both tables, resuming after each line that fails so that every bad line is reported,
    /// and checks them.
    void run();

    const MemoryTable &streets() const { return m_streets; }
    const MemoryTable &links() const { return m_links; }
    /// The line of a table row in its source.
    int streetLine(int row) const { return m_streetLines[size_t(row)]; }
    int linkLine(int row) const { return m_linkLines[size_t(row)]; }
    const Source &streetSource() const { return m_streetSource; }
    const Source &linkSource() const { return m_linkSource; }

    void addSummary(const QString &line) { m_summary.append(line); }
    void addViolation(const QString &fileName, int line, const QString &text);

    const QStringList &summary() const { return m_summary; }
    /// In file order (streets, links, then files added later), by line within a file.
    QList<Violation> violations() const;
    /// The summary, a count of violations, then one "file:line: text" line per violation.
    QStringList report() const;

private:
    void load(MemoryTable &table, const Source &source, int wordCount, std::vector<int> &rowLines);
    void checkStreets();
    void checkLinks();

    Source m_streetSource;
    Source m_linkSource;
    MemoryTable m_streets;
    MemoryTable m_links;
    std::vector<int> m_streetLines;
    std::vector<int> m_linkLines;
    QHash<int, int> m_streetRowOfKey; ///< first row with each key
    QStringList m_summary;
    QList<Violation> m_violations;
    QStringList m_files; ///< reporting order of the files
};
