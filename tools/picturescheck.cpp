/*
 * Walks the sheets that a checked gazetteer names, reads and decodes each one, and compares its
 * size with the cells that need most room. Findings go back into the GazetteerCheck as violations
 * or, for the totals and the restart marker hints, as summary lines. A sheet that fails to read or
 * decode gets one violation and no size check. A sheet that decoded in a single band is timed
 * again with and without markers, so such sheets cost several extra decodes.
 */
#include "picturescheck.h"

#include "citymaperror.h"
#include "gazetteercheck.h"
#include "jpegdecoder.h"
#include "jpegwriter.h"
#include "mapgeometry.h"
#include "sheetfile.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>

#include <algorithm>

namespace {

/// The shortest of a few decodes of `jpeg` through the viewer's decoder, in milliseconds; the bands it
/// was decoded in go to `bands`.
double decodeMilliseconds(const QByteArray &jpeg, int *bands)
{
    double best = 0;
    // The shortest round is kept because other load on the machine can only lengthen a decode.
    // Rounds of 52, 47 and 49 ms give 47.
    for (int round = 0; round < 3; ++round) {
        JpegDecoder::Work work;
        QElapsedTimer timer;
        timer.start();
        const QImage picture = JpegDecoder::decode(jpeg, QString(), &work);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        *bands = work.bands;
        best = round == 0 ? ms : std::min(best, ms);
        if (ms > 1000) // a big sheet: one decode is measure enough
            break;
    }
    return best;
}

/// For a sheet the viewer decodes in one pass: the jpegtran command that adds restart markers, and what
/// they gain, measured here by decoding the sheet as it is and with the markers added in memory.
QString restartHint(const QString &path, const QByteArray &jpeg)
{
    int bands = 1;
    const double plain = decodeMilliseconds(jpeg, &bands);
    if (bands > 1)
        return QString();
    // The text is needed for the call alone: a sheet that cannot be given markers simply gets no
    // hint.
    QString error;
    const QByteArray marked = JpegWriter::withRestartMarkers(jpeg, &error);
    if (marked.isEmpty())
        return QString();
    int markedBands = 1;
    const double withMarkers = decodeMilliseconds(marked, &markedBands);
    if (markedBands == 1) // the viewer cannot decode this sheet in bands even with markers
        return QString();
    const QFileInfo info(path);
    // The converted sheet gets a name of its own, a/b.jpg becoming a/b-restart.jpg, because a
    // shell empties the target of ">" before jpegtran could read it as input.
    const QString converted =
        info.path() + u'/' + info.completeBaseName() + QStringLiteral("-restart.") + info.suffix();
    // Paths inside the command go through shellWord, the one in the sentence does not. The floor
    // of 0.001 ms keeps the division finite; 120 ms against 40 ms gives "3.0 times as fast".
    return QStringLiteral("%1 has no restart markers the viewer can use: jpegtran -restart 1 -copy all %2 > "
                          "%3 adds them; decoded here in %4 ms, with them in %5 ms (%6 times as fast)")
        .arg(path, GazetteerCheck::shellWord(path), GazetteerCheck::shellWord(converted),
             QString::number(plain, 'f', 1), QString::number(withMarkers, 'f', 1),
             QString::number(plain / std::max(withMarkers, 0.001), 'f', 1));
}

} // namespace

void checkPictures(GazetteerCheck &check, const QString &picturesDir)
{
    int good = 0;
    QStringList hints;
    const QString &links = check.linkSource().fileName;
    for (const auto &[sheet, use] : check.sheets()) {
        const QString path = MapGrid::sheetPath(picturesDir, sheet);
        QSize size;
        // Declared outside the try so that the handler can see how far it got: still empty means
        // that the read failed, filled means that the decode did.
        QByteArray jpeg;
        JpegDecoder::Work work;
        try {
            jpeg = SheetFile::read(path);
            size = JpegDecoder::decode(jpeg, path, &work).size();
        } catch (const CitymapError &error) {
            const QFileInfo info(path);
            // exists() follows a symbolic link, so a dangling one counts as absent; the
            // isSymLink() test has it reported as unreadable instead of missing.
            const QString what = !info.exists() && !info.isSymLink() ? QStringLiteral("missing")
                                 : jpeg.isEmpty()                    ? QStringLiteral("cannot be read")
                                                                     : QStringLiteral("does not decode");
            check.addViolation(path, 0,
                               QStringLiteral("sheet %1 %2 (%3 links name it); %4")
                                   .arg(QString::number(sheet), what, QString::number(use.links),
                                        GazetteerCheck::viewerSays(error.message())));
            continue;
        }
        bool fits = true;
        const auto outside = [&](const GazetteerCheck::CellNeed &need) {
            fits = false;
            check.addViolation(links, need.line,
                               QStringLiteral("cell %1 lies outside sheet %2 (%3 x %4 pixels, the cell "
                                              "needs %5 x %6)")
                                   .arg(need.cell, path)
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(need.right)
                                   .arg(need.bottom));
        };
        // Two needs stand for the cells of the sheet, the one reaching furthest right and the one
        // reaching furthest down.
        const bool tooNarrow = use.widest.right > size.width();
        if (tooNarrow)
            outside(use.widest);
        if (use.lowest.bottom > size.height() && !(tooNarrow && use.lowest.line == use.widest.line))
            outside(use.lowest);
        if (fits)
            ++good;
        if (work.bands == 1) {
            if (const QString hint = restartHint(path, jpeg); !hint.isEmpty())
                hints.append(hint);
        }
    }
    // Ten good sheets out of twelve give "sheets: 10 ok, 2 with problems".
    QString summary = QStringLiteral("sheets: %1 ok").arg(good);
    if (good != qsizetype(check.sheets().size()))
        summary += QStringLiteral(", %1 with problems").arg(qsizetype(check.sheets().size()) - good);
    check.addSummary(summary);
    for (const QString &hint : std::as_const(hints))
        check.addSummary(hint);
}
