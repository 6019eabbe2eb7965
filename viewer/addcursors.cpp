#include "addcursors.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QHash>
#include <QPointer>

namespace {

// The hand bitmaps, compiled in: reading them through QBitmap's file loader would load Qt's image
// format plugins at start-up just for them.
#include "handfree-mask.xbm"
#include "handfree.xbm"
#include "handgrab-mask.xbm"
#include "handgrab.xbm"

constexpr int HotSpotX = 7;
constexpr int HotSpotY = 20;

/// The cursor table, a child of the application object so that its cursors are freed with it.
class CursorTable : public QObject
{
public:
    using QObject::QObject;
    QHash<int, QCursor> cursors;
};

QPointer<CursorTable> table;

QBitmap bitmap(int width, int height, const unsigned char *bits)
{
    return QBitmap::fromData(QSize(width, height), bits, QImage::Format_MonoLSB);
}

QCursor handFreeCursor()
{
    return QCursor(bitmap(handfree_width, handfree_height, handfree_bits),
                   bitmap(handfree_mask_width, handfree_mask_height, handfree_mask_bits), HotSpotX, HotSpotY);
}

QCursor handGrabCursor()
{
    return QCursor(bitmap(handgrab_width, handgrab_height, handgrab_bits),
                   bitmap(handgrab_mask_width, handgrab_mask_height, handgrab_mask_bits), HotSpotX, HotSpotY);
}

} // namespace

void AddCursors()
{
    Q_ASSERT_X(QCoreApplication::instance(), "AddCursors", "needs the application object");
    if (!QCoreApplication::instance())
        return;
    if (!table)
        table = new CursorTable(QCoreApplication::instance());
    table->cursors.insert(crHandFree, handFreeCursor());
    table->cursors.insert(crHandGrab, handGrabCursor());
}

QCursor screenCursor(int index)
{
    if (table) {
        const auto found = table->cursors.constFind(index);
        if (found != table->cursors.cend())
            return *found;
    }
    return QCursor(Qt::ArrowCursor);
}
