/*
 * Reads the command line for fitting one scanned sheet to the viewer's grid and hands the work to
 * ScanFit::run. Each argument is checked in turn and stored in a ScanFit::Options, and the first
 * bad one ends the program through usage(). Once the options are complete, run() gets two
 * callbacks, one for stdout and one for stderr, and its result becomes the exit status.
 */
#include "mapgeometry.h"
#include "scanfit.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cmath>
#include <cstdio>

namespace {

// Taken from ScanFit, so a wrong command line and a failed run end with the same status.
constexpr int ExitUsage = ScanFit::Failed;

void print(FILE *stream, const QString &text)
{
    const QByteArray utf8 = text.toUtf8() + '\n';
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stream);
}

// Returns the exit status besides printing, so that main can report and leave in one statement.
int usage(const QString &message)
{
    print(stderr, QStringLiteral("citymap-fit: %1").arg(message));
    return ExitUsage;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("citymap-fit"));

    // The widest sheet the viewer could take: 16384 pixels across.
    constexpr int MaxColumns = (16384 - 2 * MapGrid::FirstColumnLeft) / MapGrid::ColumnWidth;
    QCommandLineParser parser;
    // The height is asked of a sheet with one column, since the text gives the same height for
    // every N.
    parser.setApplicationDescription(
        QStringLiteral(
            "Turns a raw scan of a printed sheet (JPEG, PNG or TIFF) into a sheet for citymap: the grid "
            "found in the scan (or given by its corners) is put exactly on the viewer's cells (column 1 "
            "at x %1, row А at y %2, cells %3 × %4), the margins taken from the scan as far as it "
            "reaches and the rest filled with the paper's colour. OUT is a baseline JPEG of (%5 + %3·N) "
            "× %6 pixels with a restart marker at every row of blocks; it is written through a temporary "
            "file and a rename, never over SCAN.\n"
            "Exit status:\n"
            "  0  the sheet is written\n"
            "  1  the grid cannot be found: give --corners\n"
            "  2  the command line is wrong, or a file cannot be read or written")
            .arg(MapGrid::FirstColumnLeft)
            .arg(MapGrid::FirstRowTop)
            .arg(MapGrid::ColumnWidth)
            .arg(MapGrid::RowHeight)
            .arg(2 * MapGrid::FirstColumnLeft)
            .arg(MapGrid::sheetSize(1).height()));
    parser.addHelpOption();
    const QCommandLineOption columnsOption(
        QStringLiteral("columns"),
        QStringLiteral("The number of grid columns on the sheet (1 to %1); the rows are А, Б, В.")
            .arg(MaxColumns),
        QStringLiteral("N"));
    const QCommandLineOption cornersOption(
        QStringLiteral("corners"),
        QStringLiteral("The grid's four outer corners in scan pixels: top-left of А-1, top-right of А-N, "
                       "bottom-right of В-N, bottom-left of В-1. Without it the grid is found in the scan."),
        QStringLiteral("X,Y,X,Y,X,Y,X,Y"));
    // The default is given as text and goes through the same conversion and range check as a typed
    // value, so no isSet() test is needed below.
    const QCommandLineOption qualityOption(QStringLiteral("quality"),
                                           QStringLiteral("The JPEG quality of OUT, 1 to 100 (default 90)."),
                                           QStringLiteral("Q"), QStringLiteral("90"));
    parser.addOption(columnsOption);
    parser.addOption(cornersOption);
    parser.addOption(qualityOption);
    parser.addPositionalArgument(QStringLiteral("SCAN"), QStringLiteral("The scan of one printed sheet."));
    parser.addPositionalArgument(QStringLiteral("OUT.jpg"), QStringLiteral("The sheet to write."));
    if (!parser.parse(QCoreApplication::arguments()))
        return usage(parser.errorText());
    // Comes before the arguments are counted, or --help alone would be refused for lacking its two
    // files.
    if (parser.isSet(QStringLiteral("help"))) {
        print(stdout, parser.helpText());
        return 0;
    }

    ScanFit::Options options;
    const QStringList files = parser.positionalArguments();
    // Exactly two are needed: the indexing below relies on it, and a third name would otherwise go
    // unnoticed.
    if (files.size() != 2)
        return usage(
            QStringLiteral("give the scan and the sheet to write: citymap-fit --columns N SCAN OUT.jpg"));
    options.scan = files[0];
    options.out = files[1];
    // Tested apart from the range, so that a missing option gets its own message and not one about
    // an empty value.
    if (!parser.isSet(columnsOption))
        return usage(QStringLiteral("--columns N is needed: the number of grid columns on the sheet"));
    bool ok = false;
    // toInt() clears ok for text such as "3.5" or "abc" and returns 0, so ok has to be tested
    // along with the range.
    options.columns = parser.value(columnsOption).toInt(&ok);
    if (!ok || options.columns < 1 || options.columns > MaxColumns)
        return usage(QStringLiteral("--columns takes a whole number from 1 to %1, not %2")
                         .arg(MaxColumns)
                         .arg(parser.value(columnsOption)));
    options.quality = parser.value(qualityOption).toInt(&ok);
    if (!ok || options.quality < 1 || options.quality > 100)
        return usage(QStringLiteral("--quality takes a whole number from 1 to 100, not %1")
                         .arg(parser.value(qualityOption)));
    if (parser.isSet(cornersOption)) {
        const QStringList numbers = parser.value(cornersOption).split(u',');
        QPolygonF corners;
        // The count is tested in the loop's condition: with "1,2,3" there is no pass at all and
        // corners stays empty. With eight numbers i takes 0, 2, 4 and 6, which gives four points.
        for (qsizetype i = 0; numbers.size() == 8 && i < 8; i += 2) {
            bool okX = false, okY = false;
            const double x = numbers[i].trimmed().toDouble(&okX);
            const double y = numbers[i + 1].trimmed().toDouble(&okY);
            if (!okX || !okY || !std::isfinite(x) || !std::isfinite(y))
                break;
            corners.append(QPointF(x, y));
        }
        // Catches both mistakes: a wrong count leaves no points, and a bad number stops the loop
        // with at most three.
        if (corners.size() != 4)
            return usage(QStringLiteral("--corners takes eight numbers X,Y,X,Y,X,Y,X,Y, not %1")
                             .arg(parser.value(cornersOption)));
        // Assigned only here, so without --corners the field keeps its default.
        options.corners = corners;
    }
    return ScanFit::run(
        options, [](const QString &line) { print(stdout, line); },
        [](const QString &message) { print(stderr, QStringLiteral("citymap-fit: %1").arg(message)); });
}
