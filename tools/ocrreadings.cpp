/*
 * Loads the table of OCR readings from an output directory and turns it into an OcrReadings, or
 * throws a CitymapError that names the file and, for bad content, the line. The bytes are read
 * under a size limit, checked as UTF-8, cut into lines and held against the expected header before
 * any row is parsed. Each row is then checked field by field, and its keys are recorded with the
 * sheet, row and column they were read in. The first fault ends the load, so a caller never gets a
 * partly filled result.
 */
#include "ocrreadings.h"

#include "citymaperror.h"
#include "mapcell.h"
#include "mapgeometry.h"
#include "regularfile.h"
#include "textlines.h"

#include <QStringDecoder>
#include <QStringList>

#include <cmath>
#include <vector>

namespace {

/// Many times the readings of a large atlas, and small enough that a wrong file cannot take the memory.
constexpr qint64 MaxFileBytes = qint64(512) << 20;

// These are indices into a split line, so their order must follow OcrReadings::Columns. The
// assertion compares only the counts: two swapped names would still compile.
enum Column { Sheet, Row, Kvadrat, X, Y, Width, Height, Angle, Confidence, Status, Keys, Text, ColumnCount };
static_assert(std::size(OcrReadings::Columns) == ColumnCount);

} // namespace

OcrReadings OcrReadings::load(const QString &outDir)
{
    const QString path = outDir + u'/' + QLatin1StringView(FileName);
    RegularFile file(path);
    const QByteArray bytes = file.readAll(MaxFileBytes);
    // Asked after readAll(), since the size limit is given only there. Every status but Open
    // throws.
    switch (file.status()) {
    case RegularFile::Status::Open:
        break;
    case RegularFile::Status::Missing:
        throw CitymapError(
            QStringLiteral("cannot read %1: there is no such file (citymap-ocr --out %2 writes it)")
                .arg(path, outDir));
    case RegularFile::Status::TooLarge:
        throw CitymapError(QStringLiteral("cannot read %1: larger than %2 MiB")
                               .arg(path, QString::number(MaxFileBytes >> 20)));
    case RegularFile::Status::Directory:
        throw CitymapError(QStringLiteral("cannot read %1: a directory, not a file").arg(path));
    case RegularFile::Status::NotRegular:
        throw CitymapError(QStringLiteral("cannot read %1: not a regular file").arg(path));
    case RegularFile::Status::Failed:
        throw CitymapError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }

    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder's call is lazy: converting its result to a QString is what runs it, and
    // hasError() means nothing before that. The text itself is not used.
    [[maybe_unused]] const QString text = utf8(bytes);
    if (utf8.hasError())
        throw CitymapError(QStringLiteral("%1: not UTF-8 text").arg(path));
    std::vector<qsizetype> ends;
    std::vector<unsigned char> breaks;
    TextLines::split(bytes, ends, breaks);
    QStringList lines;
    // The next start is worked out before `i` moves on: a line ending at 2 with a break of 2 bytes
    // puts the next one at 4.
    for (size_t i = 0, start = 0; i < ends.size(); start = size_t(ends[i] + breaks[i]), ++i)
        lines.append(QString::fromUtf8(bytes.sliced(qsizetype(start), ends[i] - qsizetype(start))));

    QStringList header;
    for (const char *name : Columns)
        header.append(QLatin1StringView(name));
    const auto malformed = [&path](qsizetype line, const QString &what) {
        return CitymapError(QStringLiteral("%1:%2: %3").arg(path, QString::number(line), what));
    };
    // An exact match is required, because the fields below are found by position and not by name.
    if (lines.isEmpty() || lines.front() != header.join(u'\t'))
        throw malformed(1, QStringLiteral("the first line is not the header (%1, separated by tabs)")
                               .arg(header.join(u' ')));

    OcrReadings readings;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype number = i + 1;
        // Empty fields are kept by split(), so a row without keys still has its full number of
        // columns.
        const QStringList fields = lines[i].split(u'\t');
        if (fields.size() != ColumnCount)
            throw malformed(number,
                            QStringLiteral("%1 columns, not %2").arg(fields.size()).arg(int(ColumnCount)));
        const auto integer = [&](int column) {
            bool ok = false;
            const int value = fields[column].toInt(&ok);
            if (!ok)
                throw malformed(number, QStringLiteral("%1 \"%2\" is not a whole number")
                                            .arg(QLatin1StringView(Columns[column]), fields[column]));
            return value;
        };
        const auto real = [&](int column) {
            bool ok = false;
            const double value = fields[column].toDouble(&ok);
            if (!ok || !std::isfinite(value))
                throw malformed(number, QStringLiteral("%1 \"%2\" is not a number")
                                            .arg(QLatin1StringView(Columns[column]), fields[column]));
            return value;
        };
        const int sheet = integer(Sheet);
        // Must come before front(), which needs a non-empty string.
        if (!MapCell::isRowLetter(fields[Row]))
            throw malformed(number, QStringLiteral("row \"%1\" is not one of А, Б, В").arg(fields[Row]));
        const int row = MapGrid::rowIndex(fields[Row].front());
        const int column = integer(Kvadrat);
        // Called only for the exception; the values are dropped.
        for (int c : {X, Y, Width, Height, Angle})
            real(c);
        const double confidence = real(Confidence);
        if (confidence < 0 || confidence > 100)
            throw malformed(number,
                            QStringLiteral("confidence %1 is outside 0 to 100").arg(fields[Confidence]));
        const QString &status = fields[Status];
        const bool matched = status == QLatin1StringView("sure") || status == QLatin1StringView("one-of");
        if (!matched && status != QLatin1StringView("unmatched"))
            throw malformed(
                number, QStringLiteral("status \"%1\" is not one of sure, one-of, unmatched").arg(status));
        // One comparison catches both faults: matched without keys (true == true) and unmatched
        // with keys (false == false).
        if (fields[Keys].isEmpty() == matched)
            throw malformed(number, matched ? QStringLiteral("a %1 reading with no keys").arg(status)
                                            : QStringLiteral("an unmatched reading with keys"));
        if (matched) {
            // Keys "12,15" give two entries for the same place, while "12,,15" is refused, as an
            // empty word is no number.
            for (const QString &word : fields[Keys].split(u',')) {
                bool ok = false;
                const int key = word.toInt(&ok);
                if (!ok)
                    throw malformed(number, QStringLiteral("key \"%1\" is not a whole number").arg(word));
                readings.m_read.insert({key, sheet, row, column});
            }
        }
        // Counts rows, not keys: unmatched rows count too, and a row with several keys counts
        // once.
        ++readings.m_readings;
    }
    return readings;
}
