#include "addcursors.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QHash>
#include <QPointer>

namespace {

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

QCursor handCursor(const QString &name)
{
    const QBitmap bitmap(QStringLiteral(":/%1.xbm").arg(name));
    const QBitmap mask(QStringLiteral(":/%1-mask.xbm").arg(name));
    return QCursor(bitmap, mask, HotSpotX, HotSpotY);
}

} // namespace

void AddCursors()
{
    Q_ASSERT_X(QCoreApplication::instance(), "AddCursors", "needs the application object");
    if (!QCoreApplication::instance())
        return;
    if (!table)
        table = new CursorTable(QCoreApplication::instance());
    table->cursors.insert(crHandFree, handCursor(QStringLiteral("handfree")));
    table->cursors.insert(crHandGrab, handCursor(QStringLiteral("handgrab")));
}

QCursor ScreenCursor(int index)
{
    if (table) {
        const auto found = table->cursors.constFind(index);
        if (found != table->cursors.cend())
            return *found;
    }
    return QCursor(Qt::ArrowCursor);
}
