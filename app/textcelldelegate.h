#pragma once

#include <QCache>
#include <QFont>
#include <QPointF>
#include <QSize>
#include <QStyledItemDelegate>
#include <QTextLayout>

/// Paints a cell the way Qt's styled delegate does, pixel for pixel, but keeps each text's laid-out
/// line from one paint to the next. Qt's style lays a cell's text out three times at every paint (to
/// size it, to see whether it must be elided, to draw it), and laying text out is most of the cost of
/// painting the street grid, which every keystroke repaints. Only a plain cell (one line of text, no
/// icon or check box, left to right) is painted here; any other is left to Qt.
class TextCellDelegate : public QStyledItemDelegate
{
public:
    explicit TextCellDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    /// A text laid out in a text rectangle, and where it is drawn from in that rectangle.
    struct Line
    {
        QTextLayout layout;
        QPointF offset;
    };

    const Line &lineFor(const QStyleOptionViewItem &option, const QString &text, const QSize &textSize) const;

    /// What every kept line was laid out for; when any of it changes, the lines are forgotten.
    mutable QFont m_font;
    mutable QSize m_textSize;
    mutable Qt::Alignment m_alignment;
    mutable Qt::TextElideMode m_elideMode = Qt::ElideRight;
    mutable QCache<QString, Line> m_lines;
};
