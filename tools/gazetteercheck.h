#pragma once

#include "memorytable.h"
#include "sourcelines.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

/// Loads a gazetteer with the program's own loading code and checks it against what the program
/// relies on: street keys equal to line numbers, names that fit, links grouped by street and naming
/// existing streets, and cells that exist on the map. Collects a summary and every violation with
/// its file and line; further checks (of the sheets, say) can add their own. A file that is not
/// Windows-1251 text at all (UTF-8, UTF-16, binary) is reported once, with the command that
/// converts it, instead of line by line.
class GazetteerCheck
{
public:
    struct Source
    {
        QString fileName; ///< as reported in violations
        SourceLines lines;
        /// Why the file is not Windows-1251 text, and how to convert it; empty when it is.
        QString notText;

        /// The lines of a file read with Gazetteer::fileBytes(), which throws CitymapError when
        /// the file cannot be read, and what is wrong with its encoding, if anything.
        static Source fromFile(const QString &path);
    };

    GazetteerCheck(Source streets, Source links);

    /// Loads both tables, resuming after each line that fails so that every bad line is reported,
    /// and checks them. When a file is not Windows-1251 text, only says so: its lines would be
    /// garbled, and so would every check that depends on them.
    void run();
    /// Whether run() loaded the tables.
    bool loaded() const { return m_loaded; }

    const MemoryTable &streets() const { return m_streets; }
    const MemoryTable &links() const { return m_links; }
    /// The line of a table row in its source.
    int streetLine(int row) const { return m_streetLines[size_t(row)]; }
    int linkLine(int row) const { return m_linkLines[size_t(row)]; }
    const Source &streetSource() const { return m_streetSource; }
    const Source &linkSource() const { return m_linkSource; }

    void addSummary(const QString &line) { m_summary.append(line); }
    /// `line` is 1-based, 0 for the file as a whole.
    void addViolation(const QString &fileName, int line, const QString &text);
    qsizetype violationCount() const;

    /// Hands each line of the report to `write`: the files that are not Windows-1251 text, the
    /// summary, a count of violations, then one "file:line: text" line per violation, in file
    /// order (streets, links, then files added later) and by line within a file. Characters that
    /// are not text (control characters, the byte 0x98 that Windows-1251 leaves unassigned) are
    /// written as \xNN.
    void report(const std::function<void(const QString &)> &write) const;

    /// `text` in double quotes. A text of more than a few dozen characters is cut, and then its
    /// length follows the quotes unless `withLength` is false.
    static QString quoted(QStringView text, bool withLength = true);

private:
    struct Violation
    {
        int line;
        QString text;
    };

    void checkText(const Source &source);
    void load(MemoryTable &table, const Source &source, int wordCount, std::vector<int> &rowLines);
    void checkStreets();
    void checkLinks();

    Source m_streetSource;
    Source m_linkSource;
    MemoryTable m_streets;
    MemoryTable m_links;
    bool m_loaded = false;
    std::vector<int> m_streetLines;
    std::vector<int> m_linkLines;
    QHash<int, int> m_streetRowOfKey; ///< first row with each key
    QStringList m_notText;            ///< "file: why", one per file that is not text
    QStringList m_summary;
    QStringList m_files;                              ///< reporting order of the files
    std::vector<std::vector<Violation>> m_violations; ///< per file, in the order they were found
};
