#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

/// Checks a gazetteer against what the program relies on, with the program's own conversion of each
/// field: street keys equal to line numbers, names that fit, links grouped by street and naming existing
/// streets, sheet numbers and columns of at least 1, row letters А, Б, В, every street with a link. The
/// map's figures (streets, links, sheets, columns) are facts it reports, not limits. Each file is read
/// once, as the viewer reads it, and gone through line by line, so memory holds the files, a few facts
/// per street key and sheet (both 16-bit), and the findings that will be printed. Findings that repeat on
/// consecutive lines (a missing street line shifting every later key, say) are one finding for the whole run
/// of lines. A file that is not Windows-1251 text at all (UTF-8, UTF-16, a library, random bytes) is reported
/// once, with the command that converts it where there is one, instead of line by line.
class GazetteerCheck
{
public:
    struct Source
    {
        QString fileName;                     ///< as reported in findings
        QString path;                         ///< the file, or the built-in resource
        std::optional<QByteArray> bytes = {}; ///< the file's bytes; without them `path` is a resource

        /// A line file, read whole as the viewer reads one (Gazetteer::fileBytes()): a regular file of at
        /// most Gazetteer::MaxLineFileSize bytes. Throws CitymapError "cannot read <path>: <reason>"
        /// otherwise.
        static Source fromFile(const QString &path);
        /// The bytes to check: the file's, or the resource's.
        QByteArray text() const;
    };

    /// A linked cell and the sheet size it needs: its right and bottom edges, in pixels.
    struct CellNeed
    {
        qint64 line = 0;
        QString cell; ///< as "В-5"
        int right = 0;
        int bottom = 0;
    };
    /// What the links ask of one sheet: the linked cell that reaches furthest right, and the one that
    /// reaches lowest.
    struct SheetUse
    {
        int links = 0;
        CellNeed widest;
        CellNeed lowest;
    };

    /// How many findings report() prints unless told to print all.
    static constexpr qsizetype PrintedFindings = 100;

    /// `printLimit` findings at most are printed, 0 for all of them.
    GazetteerCheck(Source streets, Source links, qsizetype printLimit = PrintedFindings);

    /// Reads and checks both files. When a file is not Windows-1251 text, only says so: its lines would
    /// be garbled, and so would every check that depends on them.
    void run();
    /// Whether run() went through the lines of both files.
    bool loaded() const { return m_loaded; }

    /// The sheets the links name, by number.
    const std::map<int, SheetUse> &sheets() const { return m_sheets; }
    const Source &linkSource() const { return m_linkSource; }

    void addSummary(const QString &line) { m_summary.append(line); }
    /// `line` is 1-based, 0 for the file as a whole.
    void addViolation(const QString &fileName, qint64 line, const QString &text);
    qint64 violationCount() const { return m_count; }

    /// Hands each line of the report to `write`: the files that are not Windows-1251 text, the summary,
    /// a count of violations, then one "file:line: text" line per finding, in file order (streets, links,
    /// then files added later) and by line within a file, as many as the print limit allows, then how
    /// many more there are. Characters that are not text (control characters, TAB included, and the byte
    /// 0x98 that Windows-1251 leaves unassigned) are written as \xNN.
    void report(const std::function<void(const QString &)> &write) const;

    /// `text` in double quotes. A text of more than a few dozen characters is cut, and then its
    /// length follows the quotes unless `withLength` is false.
    static QString quoted(QStringView text, bool withLength = true);
    /// `path` as one word for a POSIX shell.
    static QString shellWord(const QString &path);
    /// `message`, a text the viewer would show, quoted and marked as the viewer's.
    static QString viewerSays(const QString &message);

private:
    struct Finding
    {
        qsizetype file;
        qint64 line;
        qint64 order;
        QString text;
    };
    /// A finding repeated on consecutive lines, waiting for the run to end.
    struct Run
    {
        qint64 first = 0;
        qint64 last = 0;
        qint64 order = 0;
        QString single;                          ///< the finding when the run is one line long
        std::function<QString(qint64)> multiple; ///< the finding for lines first..last, given last
    };
    struct NameUse
    {
        int count = 0;
        std::vector<qint64> lines; ///< the first few
    };

    /// Adds the finding of `kind` on `line`; it joins the run of that kind when the run ended on the
    /// line before.
    void addRepeating(const QString &fileName, const QString &kind, qint64 line, const QString &single,
                      std::function<QString(qint64)> multiple);
    /// Reports the runs that ended before the line before `line`: they cannot go on, and so the runs
    /// kept stay as few as the kinds of finding one line can have.
    void endRunsBefore(qint64 line);
    void endRuns();
    void addFinding(const QString &fileName, qint64 line, qint64 order, const QString &text);
    /// Reports the characters of a line that are not text.
    void checkText(const QString &file, qint64 line, QStringView text);
    /// Goes through the lines of `source`, whose bytes are `bytes`: reports what on each is not text, splits
    /// its first words into `words`, and hands the line's number and its street key to `check`. A line whose
    /// key does not convert, which the viewer cannot load, has its finding and goes no further.
    void forEachLine(const Source &source, QByteArrayView bytes, std::span<QStringView> words,
                     const std::function<void(qint64, std::optional<int>)> &check);
    void checkStreets();
    void checkLinks();
    void checkStreetsWithoutLinks();
    /// The field's value; nullopt for the empty word; a finding, and false in `ok`, when it does not convert.
    std::optional<int> convert(const QString &fileName, qint64 line, QStringView word, const char *field,
                               bool *ok);

    Source m_streetSource;
    Source m_linkSource;
    QByteArray m_streetText;
    QByteArray m_linkText;
    qsizetype m_printLimit;
    bool m_loaded = false;

    qint64 m_streetRows = 0;
    qint64 m_linkRows = 0;
    std::vector<qint64> m_lineOfKey;  ///< per key + 32768: the first street line with it, 0 for none
    std::vector<QString> m_nameOfKey; ///< its name as the table holds it
    std::vector<int> m_linksOfKey;    ///< per key + 32768
    QHash<QString, NameUse> m_names;  ///< the names of the streets whose key is their line
    int m_repeatedNames = 0;
    std::map<int, SheetUse> m_sheets;
    int m_lowestColumn = 0;
    int m_highestColumn = 0;

    QStringList m_notText; ///< "file: why", one per file that is not text
    QStringList m_summary;
    QStringList m_files;                               ///< reporting order of the files
    std::map<std::pair<QString, QString>, Run> m_runs; ///< by file and kind
    std::vector<Finding> m_findings;                   ///< the first ones by file and line
    qint64 m_count = 0;
    qint64 m_order = 0; ///< the order findings were first seen in, for those on one line
};
