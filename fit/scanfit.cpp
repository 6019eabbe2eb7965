/*
 * Takes one scan through the whole fit, from picture file to finished sheet, passing each finding
 * to `print` and the reason for a stop to `complain`. The scan feeds two steps: a Darkness made
 * from it serves to find or check the grid, and its pixels are resampled through the fitted
 * sheet-to-scan map. Corners that are given decide that map, and the measured lines only grade it;
 * without them the finder supplies it. The output file is opened only once the sheet is encoded in
 * memory, so a failure in an earlier step leaves it as it was.
 */
#include "scanfit.h"

#include "citymaperror.h"
#include "darkness.h"
#include "gridfinder.h"
#include "gridfit.h"
#include "gridlines.h"
#include "jpegwriter.h"
#include "mapgeometry.h"
#include "scanreader.h"
#include "sheetresampler.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <filesystem>

namespace {

// One decimal is kept, with the comma that --corners also uses: (12.34, 56.78) gives "12.3,56.8".
QString point(QPointF p)
{
    return QStringLiteral("%1,%2").arg(p.x(), 0, 'f', 1).arg(p.y(), 0, 'f', 1);
}

/// Whether `a` and `b` name one file (the same path, a link to it, a hard link).
bool sameFile(const QString &a, const QString &b)
{
    // With an error code passed in, equivalent() returns false instead of throwing when a file
    // cannot be examined, as when the output does not exist yet.
    std::error_code error;
    if (std::filesystem::equivalent(std::filesystem::path(QFile::encodeName(a).toStdString()),
                                    std::filesystem::path(QFile::encodeName(b).toStdString()), error))
        return true;
    // Covers the paths equivalent() could not match, such as one spelling relative and the other
    // absolute. Links are not resolved here.
    const QString ca = QFileInfo(a).absoluteFilePath();
    return QFileInfo(b).absoluteFilePath() == ca;
}

} // namespace

ScanFit::Exit ScanFit::run(const Options &options, const std::function<void(const QString &)> &print,
                           const std::function<void(const QString &)> &complain)
{
    // This comes before any reading, because the final rename would replace the scan with the
    // sheet.
    if (sameFile(options.scan, options.out)) {
        complain(QStringLiteral("%1 is the scan itself; the sheet goes to another file").arg(options.out));
        return Failed;
    }
    QImage scan;
    try {
        scan = ScanReader::read(options.scan);
    } catch (const CitymapError &e) {
        complain(QStringLiteral("cannot read %1: %2").arg(options.scan, e.message()));
        return Failed;
    }
    print(QStringLiteral("scan: %1, %2 × %3 pixels").arg(options.scan).arg(scan.width()).arg(scan.height()));

    const Darkness darkness(scan);
    // Empty only until the branch below is over: both ways through it either fill `fit` or return.
    std::optional<GridFit> fit;
    // The search window grows with the scan's scale but never falls under 4 pixels: at scale 3 it
    // is 2 * 3 + 2 = 8, at scale 0.5 the sum is 3 and 4 is used.
    if (options.corners) {
        fit = GridFit::fromCorners(*options.corners, options.columns);
        if (!fit) {
            complain(QStringLiteral("the corners given do not make a grid: they go clockwise from the "
                                    "top-left one (А-1) and make a convex quadrilateral"));
            return Failed;
        }
        // The lines near where the corners put them show how well the corners fit; the map stays theirs.
        const QList<GridLine> lines = GridLines::measure(darkness, fit->sheetToScan(), options.columns,
                                                         std::max(4.0, 2 * fit->scale() + 2));
        // Lines seen along less than MinCoverage of their length are dropped, so that a few stray
        // dark places do not count in the check.
        QList<GridLine> seen;
        for (const GridLine &line : lines) {
            if (line.coverage >= GridLines::MinCoverage)
                seen.append(line);
        }
        fit->check(seen);
        print(QStringLiteral("grid: from --corners (%1 columns)").arg(options.columns));
    } else {
        QString why;
        const std::optional<GridFinder::Found> found = GridFinder::find(darkness, options.columns, &why);
        if (!found) {
            // The first arg() puts the column count in all three places marked %1. The two strings
            // then go in together, so a "%3" inside the scan's name is not taken for a marker.
            complain(QStringLiteral("cannot find the grid of %1 columns in %2 (%3); give its corners with "
                                    "--corners X,Y,X,Y,X,Y,X,Y (top-left of А-1, top-right of А-%1, "
                                    "bottom-right of В-%1, bottom-left of В-1)")
                         .arg(options.columns)
                         .arg(options.scan, why));
            // Has an exit status of its own, so a caller can tell a scan that needs --corners from
            // a file that cannot be read or written.
            return NoGrid;
        }
        fit = found->fit;
        print(QStringLiteral("grid: found (%1 columns)").arg(options.columns));
    }
    const QPolygonF corners = fit->corners();
    print(QStringLiteral("corners: %1 %2 %3 %4")
              .arg(point(corners[0]), point(corners[1]), point(corners[2]), point(corners[3])));
    const double turn = fit->turnDegrees();
    // A negative number brings its own sign, so only the plus is added: -0.5 prints as "-0.50°
    // (anticlockwise)", and zero counts as clockwise.
    print(QStringLiteral("turn: %1%2° (%3)")
              .arg(turn >= 0 ? QStringLiteral("+") : QString())
              .arg(turn, 0, 'f', 2)
              .arg(turn >= 0 ? QStringLiteral("clockwise") : QStringLiteral("anticlockwise")));
    print(QStringLiteral("scale: %1 scan pixels per sheet pixel").arg(fit->scale(), 0, 'f', 3));
    const QString kind = fit->kind() == GridFit::Kind::Affine       ? QStringLiteral("affine")
                         : fit->kind() == GridFit::Kind::Projective ? QStringLiteral("projective")
                                                                    : QStringLiteral("projective from the corners");
    if (fit->linesChecked() > 0)
        print(QStringLiteral("residual: %1 px (%2 fit; the worst of %3 lines %4 px)")
                  .arg(fit->residual(), 0, 'f', 2)
                  .arg(kind)
                  .arg(fit->linesChecked())
                  .arg(fit->worstLine(), 0, 'f', 2));
    else
        print(QStringLiteral("residual: not measured (%1 fit; no grid line seen near the corners)").arg(kind));

    // The sheet's size follows from the column count alone; the scan's resolution affects only the
    // sampling.
    const QSize size = MapGrid::sheetSize(options.columns);
    const QRgb paper = SheetResampler::paperColour(scan, fit->sheetToScan(), options.columns);
    const QImage sheet = SheetResampler::resample(scan, fit->sheetToScan(), size, paper);
    JpegWriter writer;
    writer.quality = options.quality;
    writer.optimiseHuffman = true;
    // A marker at the start of every row of blocks: the viewer decodes such a sheet in bands.
    writer.restartInRows = 1;
    QString error;
    const QByteArray jpeg = writer.write(sheet, &error);
    // QSaveFile writes to a temporary file and renames it in commit(). An empty encoding, a failed
    // open or a short write ends the chain before that, and any existing output stays untouched.
    QSaveFile file(options.out);
    if (jpeg.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.commit()) {
        // An encoder failure leaves its text in `error`; if that is empty, the reason comes from
        // the file.
        complain(QStringLiteral("cannot write %1: %2").arg(options.out, error.isEmpty() ? file.errorString() : error));
        return Failed;
    }
    print(QStringLiteral("written: %1, %2 × %3 pixels").arg(options.out).arg(size.width()).arg(size.height()));
    return Fitted;
}
