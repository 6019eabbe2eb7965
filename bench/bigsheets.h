#pragma once

#include <QString>

/// The big-sheet benchmark runs each opening in a process of its own: this executable started again
/// with --memory-child=sheet-window or sheet-plain (see PeakMemory).
namespace BigSheets {

/// Whether `side` is one of this benchmark's.
bool isChildSide(const QString &side);
/// Opens the sheet named in the environment the way `side` does and prints its figures.
int runChild(const QString &side);

} // namespace BigSheets
