#pragma once

/// The sample city's figures, the one home for them: its gazetteer's size, and its sheets laid 6 across and
/// 5 down, each of 4 columns, as the generator, the sheet drawer and the check tool know them. A map of
/// one's own has figures of its own.
namespace SampleMap {

inline constexpr int StreetCount = 2226;
inline constexpr int LinkCount = 3186;
inline constexpr int SheetsAcross = 6;
inline constexpr int SheetsDown = 5;
inline constexpr int SheetCount = SheetsAcross * SheetsDown;
inline constexpr int ColumnsPerSheet = 4;

} // namespace SampleMap
