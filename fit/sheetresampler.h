#pragma once

#include <QImage>
#include <QRgb>
#include <QSize>
#include <QTransform>

/// Makes the sheet out of the scan: every sheet pixel taken from where the map puts it in the scan,
/// interpolated bicubically (Keys' kernel, sharp at scale 1), from a copy of the scan averaged down
/// by a whole factor first when the scan has two or more of its pixels to one of the sheet's, so that
/// a fine scan does not alias. Sheet pixels beyond the scan's edges take the paper's colour.
namespace SheetResampler {

/// The sheet of `size` pixels; `sheetToScan` maps continuous sheet coordinates (pixel (i, j) covering
/// [i, i + 1) × [j, j + 1)) to the scan's.
QImage resample(const QImage &scan, const QTransform &sheetToScan, QSize size, QRgb paper);

/// The paper's colour: the median, channel by channel, of the scan just outside the frame of a grid
/// of `columns` columns, where a printed sheet has only its margin; white when the scan does not
/// reach there.
QRgb paperColour(const QImage &scan, const QTransform &sheetToScan, int columns);

} // namespace SheetResampler
