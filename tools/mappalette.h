#pragma once

#include <QColor>

/// The colours the drawn maps are printed in: the sample city's sheets and the OCR tools' harder map,
/// so that both look like one printed atlas.
namespace MapPalette {

inline const QColor Land(0xf4, 0xef, 0xe4);
inline const QColor Building(0xe2, 0xd6, 0xbf);
inline const QColor Courtyard(0xef, 0xe8, 0xda);
inline const QColor Park(0xc9, 0xe4, 0xb0);
inline const QColor Tree(0x9c, 0xc8, 0x83);
inline const QColor Water(0xa6, 0xcf, 0xee);
inline const QColor Bank(0x6f, 0xa3, 0xd0);
inline const QColor Casing(0x8e, 0x84, 0x74);
inline const QColor MajorFill(0xfb, 0xe0, 0x95);
inline const QColor Plaza(0xea, 0xe6, 0xdc);
inline const QColor GridLine(0x2b, 0x4f, 0x8a, 150);
inline const QColor Ink(0x1e, 0x1e, 0x1e);
inline const QColor RiverInk(0x25, 0x5f, 0x98);

} // namespace MapPalette
