#pragma once

#include <QImage>

#include <cstddef>

#include <jpeglib.h>

/// Decoding a baseline file in bands side by side, when its restart markers allow it. A band is rows
/// of MCUs that start and end at restart markers, decoded by a decompressor of its own from the file's
/// headers (the frame's height cut to the band's), the band's restart intervals and an end marker.
/// Where chroma is subsampled vertically, the rows next to a band are decoded with it and dropped, so
/// that its edge rows are upsampled from the same neighbours as in one pass: the pixels are the same
/// to the bit. Internal to the viewer; JpegDecoder decides when.
namespace JpegBands {

/// Decodes the picture whose headers `cinfo` has read from `bytes` (the first `size` of them may be
/// looked at) into a new `picture`, in bands on the thread pool and this thread, and says how many in
/// `bandCount`. False when the file does not allow bands, or when any band met something a one-pass
/// decode handles its own way (damage, a warning): then nothing is promised about `picture`'s pixels.
bool decode(const jpeg_decompress_struct *cinfo, const unsigned char *bytes, size_t size, QImage *picture,
            int *bandCount);

/// For tests only: queueing the band of this number (1 is the first one queued) fails as running out of
/// memory would; -1, the default, lets every band be queued.
inline int queueFailsAtForTest = -1;

} // namespace JpegBands
