#pragma once

/// The sample city's figures, the one home for them: its gazetteer's size, and its sheets laid 6 across and
/// 5 down, each of 4 columns. The generator, the sheet drawer, the check tool and the benchmarks use them;
/// a map of one's own has figures of its own.
namespace SampleMap {

inline constexpr int StreetCount = 2226;
inline constexpr int LinkCount = 3186;
inline constexpr int SheetsAcross = 6;
inline constexpr int SheetsDown = 5;
inline constexpr int SheetCount = SheetsAcross * SheetsDown;
inline constexpr int ColumnsPerSheet = 4;
/// Street names that two streets share, and the most links one street has.
inline constexpr int RepeatedNames = 18;
inline constexpr int MostLinksOnAStreet = 22;

} // namespace SampleMap
