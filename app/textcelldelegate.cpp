/*
 * Paints a cell in three steps: the style draws the background with the text removed, a kept text
 * layout is drawn over it, and the style adds the focus frame. paint() hands cells that isPlain()
 * rejects to the base class and otherwise gets its line from lineFor(), which lays text out only
 * when the cache has no line for it. The cache is keyed by the text alone, so the font, size,
 * alignment and elide mode must be the same for all kept lines.
 */
#include "textcelldelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTextLine>
#include <QTextOption>

namespace {

// Lines kept: enough for every row the grid shows and those of the last few searches.
constexpr int KeptLines = 512;

bool isPlain(const QStyleOptionViewItem &option)
{
    // The features must equal HasDisplay exactly, so a cell with any further feature, such as
    // wrapping or an alternate background, also goes to Qt.
    return option.features == QStyleOptionViewItem::HasDisplay && option.direction == Qt::LeftToRight &&
           !option.text.contains(QChar::LineSeparator) && !option.text.contains(u'\n');
}

QTextOption textOption(const QStyleOptionViewItem &option)
{
    QTextOption result;
    // Keeps overlong text on one line, whose natural width can then exceed the line's width;
    // lineFor() elides on that sign.
    result.setWrapMode(QTextOption::ManualWrap);
    result.setTextDirection(option.direction);
    result.setAlignment(QStyle::visualAlignment(option.direction, option.displayAlignment));
    return result;
}

/// Lays `layout` out as one line `width` wide; returns the text's natural width.
qreal layOutLine(QTextLayout &layout, int width)
{
    layout.beginLayout();
    QTextLine line = layout.createLine();
    qreal naturalWidth = 0;
    if (line.isValid()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, 0));
        naturalWidth = line.naturalTextWidth();
    }
    layout.endLayout();
    return naturalWidth;
}

} // namespace

TextCellDelegate::TextCellDelegate(QObject *parent) : QStyledItemDelegate(parent), m_lines(KeptLines) {}

void TextCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    if (!isPlain(cell)) {
        // Passes the untouched option, as the base class fills in a copy of its own.
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget *widget = cell.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();

    // The background and the selection as Qt draws them, then the text, then the focus frame.
    const QString text = cell.text;
    const bool hasFocus = cell.state & QStyle::State_HasFocus;
    cell.text.clear();
    cell.features &= ~QStyleOptionViewItem::HasDisplay;
    // Without this the style would draw the focus frame beneath the text.
    cell.state &= ~QStyle::State_HasFocus;
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    // The focus option below copies this state, so the flag must be back by then.
    cell.state |= hasFocus ? QStyle::State_HasFocus : QStyle::StateFlag(0);

    // Within the cell, as Qt's style clips what it draws of it.
    painter->save();
    // Narrows a clip already set instead of replacing it, so a partial repaint stays within its
    // region.
    painter->setClipRegion(painter->hasClipping() ? painter->clipRegion() & cell.rect : QRegion(cell.rect));
    const QPalette::ColorGroup enabledGroup =
        cell.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    const QRect displayRect = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = displayRect.adjusted(margin, 0, -margin, 0);
    if (!text.isEmpty() && textRect.isValid()) {
        // Only an enabled cell can become Inactive; a disabled one stays Disabled whether or not
        // its window is active.
        const QPalette::ColorGroup group =
            enabledGroup == QPalette::Normal && !(cell.state & QStyle::State_Active) ? QPalette::Inactive
                                                                                     : enabledGroup;
        painter->setPen(cell.palette.color(
            group, cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        // The cache owns this line and a later lineFor() call may delete it, so the reference is
        // used at once.
        const Line &line = lineFor(cell, text, textRect.size());
        line.layout.draw(painter, textRect.topLeft() + line.offset);
    }
    if (hasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(cell);
        focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &cell, widget);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        focus.backgroundColor = cell.palette.color(
            enabledGroup, cell.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
    painter->restore();
}

// As Qt's style lays a cell's text out: one line, elided at the width when it is wider, drawn from the
// left of the rectangle at the height the alignment gives the line.
const TextCellDelegate::Line &TextCellDelegate::lineFor(const QStyleOptionViewItem &option,
                                                        const QString &text, const QSize &textSize) const
{
    if (option.font != m_font || textSize != m_textSize || option.displayAlignment != m_alignment ||
        option.textElideMode != m_elideMode) {
        m_lines.clear();
        m_font = option.font;
        m_textSize = textSize;
        m_alignment = option.displayAlignment;
        m_elideMode = option.textElideMode;
    }
    // A hit also marks the line as recently used; when the cache is full, the least recently used
    // lines go first.
    if (const Line *kept = m_lines.object(text))
        return *kept;

    auto *line = new Line;
    line->layout.setText(text);
    line->layout.setFont(option.font);
    line->layout.setTextOption(textOption(option));
    const qreal naturalWidth = layOutLine(line->layout, textSize.width());
    const QRect aligned =
        QStyle::alignedRect(Qt::LayoutDirectionAuto, option.displayAlignment,
                            line->layout.boundingRect().size().toSize(), QRect(QPoint(0, 0), textSize));
    line->offset = QPointF(0, aligned.top());
    if (naturalWidth > textSize.width()) {
        // The font and text option survive setText(), so only the line is laid out again. The key
        // stays the full text, which lets the next paint find the elided line.
        line->layout.setText(
            QFontMetrics(option.font).elidedText(text, option.textElideMode, textSize.width()));
        layOutLine(line->layout, textSize.width());
    }
    // Hands ownership to the cache at the default cost of 1, well under its limit, so the line is
    // kept and the lookup below finds it.
    m_lines.insert(text, line);
    return *m_lines.object(text);
}
