/*
 * Groups the link rows by sheet number, so that a picture is decoded once however many links name
 * it, then compares the right and bottom edges of its cells with the decoded size. Problems go to
 * the caller's check as they are found, in ascending sheet number, and the summary follows last.
 */
#include "picturescheck.h"

#include "citymaperror.h"
#include "gazetteer.h"
#include "gazetteercheck.h"
#include "jpegdecoder.h"
#include "mapcell.h"
#include "mapgeometry.h"
#include "sheetfile.h"

#include <QImage>
#include <QMap>
#include <QSize>

#include <optional>

void checkPictures(GazetteerCheck &check, const QString &picturesDir)
{
    const MemoryTable &links = check.links();

    // The rows naming each sheet, in table order.
    QMap<int, QList<int>> rowsOfSheet;
    for (int row = 0; row < links.rowCount(); ++row) {
        // Deleted rows are left out, so a sheet named only by them is neither opened nor counted.
        if (!links.isDeleted(row))
            rowsOfSheet[links.integerAt(row, LinkField::PictNum)].append(row);
    }

    int good = 0;
    for (auto it = rowsOfSheet.cbegin(); it != rowsOfSheet.cend(); ++it) {
        const QString path = sheetPath(picturesDir, it.key());
        QSize size;
        try {
            size = JpegDecoder::decode(SheetFile::read(path)).size();
        } catch (const CitymapError &error) {
            // A sheet that cannot be read or decoded has no size to test, so it gets this one
            // violation, whatever its number of links.
            check.addViolation(path, 0, error.message());
            continue;
        }
        bool fits = true;
        for (int row : it.value()) {
            const MapCell cell{it.key(), links.stringAt(row, LinkField::Letter),
                               links.integerAt(row, LinkField::Kvadrat)};
            int rowOffset = 0;
            try {
                rowOffset = cell.rowOffset();
            } catch (const CitymapError &) {
                // The row is skipped with `fits` unchanged, so a bad letter alone does not count
                // against the sheet.
                continue; // the gazetteer check reports the letter
            }
            // The column number is multiplied without subtracting 1, so Kvadrat 1 ends one
            // ColumnWidth past FirstColumnLeft; the row offset gives a top edge, hence the added
            // RowHeight. An edge equal to the picture's size still fits.
            const int right = MapGrid::FirstColumnLeft + cell.Kvadrat * MapGrid::ColumnWidth;
            const int bottom = MapGrid::FirstRowTop + rowOffset + MapGrid::RowHeight;
            if (right > size.width() || bottom > size.height()) {
                fits = false;
                check.addViolation(
                    check.linkSource().fileName, check.linkLine(row),
                    QStringLiteral("cell %1-%2 lies outside sheet %3 (%4 x %5 pixels, the cell "
                                   "needs %6 x %7)")
                        .arg(cell.Letter)
                        .arg(cell.Kvadrat)
                        .arg(path)
                        .arg(size.width())
                        .arg(size.height())
                        .arg(right)
                        .arg(bottom));
            }
        }
        if (fits)
            ++good;
    }
    QString summary = QStringLiteral("sheets: %1 ok").arg(good);
    // Counts sheets, not violations: of 5 sheets, one unreadable and one with three cells outside
    // give "sheets: 3 ok, 2 with problems".
    if (good != rowsOfSheet.size())
        summary += QStringLiteral(", %1 with problems").arg(rowsOfSheet.size() - good);
    check.addSummary(summary);
}
