/*
 * Gives a childless Panel its caption as accessible name: factory() wraps such a panel, and text()
 * supplies the caption on request.
 */
#include "captionaccessible.h"

#include "panel.h"

#include <QWidget>

CaptionAccessible::CaptionAccessible(Panel *panel) : QAccessibleWidget(panel, QAccessible::StaticText) {}

QString CaptionAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
        return static_cast<const Panel *>(widget())->caption();
    return QAccessibleWidget::text(t);
}

QAccessibleInterface *CaptionAccessible::factory(const QString &, QObject *object)
{
    auto *panel = qobject_cast<Panel *>(object);
    // Returning null for other objects leaves them to Qt's remaining accessibility factories.
    if (panel && panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty())
        return new CaptionAccessible(panel);
    return nullptr;
}
