#pragma once

#include <QCursor>

/// Indices into the program's cursor table: the arrow and the two hands of the map.
enum CursorIndex { crDefault = 0, crHandFree = 1, crHandGrab = 2 };

/// Registers the open hand (crHandFree) and the closed hand (crHandGrab), built from the 32 x 32
/// bitmaps and masks in the resources with the hot spot at (7, 20). Run it once the application object
/// exists and before the window is created; the cursors go with the application object.
void AddCursors();

/// The cursor registered at `index`; the arrow for crDefault and for any index without a cursor.
QCursor screenCursor(int index);
