#pragma once

#include <QtGlobal>

/// The largest sheet the viewer takes on, and what one may cost to read and decode. A sheet beyond
/// these is refused before its pixels are allocated, with a message that says which limit it passes.
struct SheetLimits
{
    /// Pixels of one sheet: 16384 x 16384, a gigabyte once decoded at four bytes a pixel.
    static constexpr qint64 MaxPixels = qint64(16384) * 16384;

    /// What a sheet file may hold besides its picture data (thumbnails, colour profiles, notes):
    /// 16 MiB, the most that is read before the picture's size is known.
    static constexpr qint64 HeaderBytes = qint64(16) << 20;
    /// Compressed data allowed per pixel: a file never costs more memory than its decoded picture.
    static constexpr qint64 MaxBytesPerPixel = 4;
    /// The bytes of a sheet file of `pixels` pixels that are read at most; whatever follows
    /// (padding, a repeated tail) is ignored, as if the file ended there. Of a sheet too large to
    /// take only the header is read.
    static constexpr qint64 maxFileBytes(qint64 pixels)
    {
        return pixels < 0 || pixels > MaxPixels ? HeaderBytes : HeaderBytes + MaxBytesPerPixel * pixels;
    }

    /// Decoding work is counted per 8 x 8 block and scan: a fixed cost for visiting the block plus
    /// one for each coefficient the scan codes. A plain baseline file visits each block once with
    /// all 64 coefficients.
    static constexpr qint64 WorkPerBlockVisit = 16;
    static constexpr qint64 BaselineWorkPerBlock = WorkPerBlockVisit + 64;
    /// A sheet may cost at most this many times the work of a baseline file of its size and
    /// sampling. The usual progressive files cost 3 to 4 times, which leaves room for encoders
    /// that split their scans finer.
    static constexpr qint64 MaxWorkFactor = 6;
    static constexpr qint64 maxDecodingWork(qint64 baselineBlocks)
    {
        return MaxWorkFactor * BaselineWorkPerBlock * baselineBlocks;
    }

    /// The memory one decode may take at its peak: half of the machine's physical memory, so that a
    /// sheet too large for the machine is refused with a message before the system runs out of memory
    /// (with the window's own picture and the rest of the desktop beside it). Unbounded where the
    /// machine does not say.
    static qint64 memoryBudget();
};
