#pragma once

#include <QAccessibleWidget>

class Panel;
class QObject;
class QString;

/// What a screen reader reads of a panel that holds no controls: it is there for its caption, so it
/// is read as a label with the caption as its name (unless the panel has an accessible name of its
/// own).
class CaptionAccessible : public QAccessibleWidget
{
public:
    explicit CaptionAccessible(Panel *panel);

    QString text(QAccessible::Text t) const override;

    /// The accessibility factory that gives such panels this interface; installed by the application.
    static QAccessibleInterface *factory(const QString &className, QObject *object);
};
