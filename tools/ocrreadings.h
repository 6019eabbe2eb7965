#pragma once

#include <QString>

#include <array>
#include <set>

/// What citymap-ocr read on the sheets, as the report uses it: the links whose street it read in their
/// cell. Read from OUTDIR/proposals.tsv: UTF-8, a header line, then one reading a line with the
/// tab-separated columns of Columns; a link counts as read when a reading in its sheet, row and column
/// lists its key with the status "sure" or "one-of".
class OcrReadings
{
public:
    static constexpr const char *FileName = "proposals.tsv";
    static constexpr const char *Columns[] = {"sheet",  "row",   "column",     "x",      "y",    "width",
                                              "height", "angle", "confidence", "status", "keys", "text"};

    OcrReadings() = default;

    /// The readings in `outDir`; throws CitymapError "<file>:<line>: <what is wrong>" for a file that is
    /// not as described, "cannot read <file>: <reason>" for one that cannot be read.
    static OcrReadings load(const QString &outDir);

    /// Whether the street `key` was read in row `rowIndex` (0 for А), column `column` of sheet `sheet`.
    bool isRead(int key, int sheet, int rowIndex, int column) const
    {
        return m_read.count({key, sheet, rowIndex, column}) > 0;
    }
    /// The lines read, header not counted.
    qsizetype readings() const { return m_readings; }

private:
    std::set<std::array<int, 4>> m_read;
    qsizetype m_readings = 0;
};
