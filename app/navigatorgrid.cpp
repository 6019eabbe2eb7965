/*
 * Lays menu items out in columns, paints them through the current style and turns mouse and key
 * input into one highlighted cell and a chosen signal. setItems() builds the cells, and geometry
 * is computed lazily: ensureLayout() fills the rectangles, the dividers and the size on first
 * need, and invalidateLayout() marks them stale. Code that reads the rectangles calls
 * ensureLayout() first, because they run parallel to the cells by index. The highlight is an index
 * into the cells, -1 for none; input moves it through setHighlighted() and emits an item's tag
 * through choose().
 */
#include "navigatorgrid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <qdrawutil.h>

#include <algorithm>

namespace {

constexpr int DividerLineWidth = 2;

} // namespace

NavigatorGrid::NavigatorGrid(const QList<Item> &items, QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, moves arrive only while a button is held, and the highlight would not
    // follow the pointer.
    setMouseTracking(true);
    setItems(items);
}

void NavigatorGrid::setItems(const QList<Item> &items)
{
    QStringList texts;
    for (const Item &item : items)
        texts.append(item.text);
    const QStringList captions = withMnemonics(texts);

    m_cells.clear();
    // Cleared directly rather than through setHighlighted(), which would look up the old index in
    // rectangles laid out for the new cells.
    m_highlighted = -1;
    int column = 0;
    int row = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // A break on the very first item is ignored, so no column is ever empty; stepAcross()
        // relies on that.
        if (items[i].breakBefore && i > 0) {
            ++column;
            row = 0;
        }
        const QString &caption = captions[i];
        QChar mnemonic;
        // Finds the character after the first single ampersand and steps over doubled ones: in
        // "&&&A" the first pair is a literal, and the third marks A.
        for (qsizetype c = 0; c + 1 < caption.size(); ++c) {
            if (caption[c] != u'&')
                continue;
            if (caption[c + 1] != u'&') {
                mnemonic = caption[c + 1].toUpper();
                break;
            }
            ++c;
        }
        m_cells.append(Cell{items[i].tag, items[i].text, caption, mnemonic, column, row});
        ++row;
    }
    m_columnCount = m_cells.isEmpty() ? 0 : column + 1;
    invalidateLayout();
}

// Remembers the upper-case characters already taken. After captions 1 to 9, "10" finds its 1 taken
// and becomes "1&0", while "11" stays unmarked.
QStringList NavigatorGrid::withMnemonics(const QStringList &texts)
{
    QStringList captions;
    QList<QChar> taken;
    for (const QString &text : texts) {
        QString caption;
        bool marked = false;
        for (const QChar ch : text) {
            if (!marked && ch.isLetterOrNumber() && !taken.contains(ch.toUpper())) {
                caption += u'&';
                taken.append(ch.toUpper());
                marked = true;
            }
            caption += ch;
            if (ch == u'&')
                caption += u'&';
        }
        captions.append(caption);
    }
    return captions;
}

QList<QList<int>> NavigatorGrid::columns() const
{
    QList<QList<int>> result(m_columnCount);
    for (const Cell &cell : m_cells)
        result[cell.column].append(cell.tag);
    return result;
}

QRect NavigatorGrid::itemRect(int tag) const
{
    const int index = indexOfTag(tag);
    if (index < 0)
        return {};
    ensureLayout();
    return m_rects[index];
}

QList<QRect> NavigatorGrid::dividerRects() const
{
    ensureLayout();
    return m_dividers;
}

QString NavigatorGrid::caption(int tag) const
{
    const int index = indexOfTag(tag);
    return index < 0 ? QString() : m_cells[index].caption;
}

QString NavigatorGrid::text(int tag) const
{
    const int index = indexOfTag(tag);
    return index < 0 ? QString() : m_cells[index].text;
}

QList<int> NavigatorGrid::tags() const
{
    QList<int> result;
    for (const Cell &cell : m_cells)
        result.append(cell.tag);
    return result;
}

void NavigatorGrid::chooseTag(int tag)
{
    if (const int index = indexOfTag(tag); index >= 0)
        choose(index);
}

int NavigatorGrid::highlightedTag() const
{
    return m_highlighted < 0 ? -1 : m_cells[m_highlighted].tag;
}

void NavigatorGrid::setHighlightedTag(int tag)
{
    setHighlighted(indexOfTag(tag));
}

void NavigatorGrid::highlightFirst()
{
    setHighlighted(m_cells.isEmpty() ? -1 : 0);
}

bool NavigatorGrid::handleKey(const QKeyEvent &event)
{
    switch (event.key()) {
    case Qt::Key_Up:
        return stepVertically(-1);
    case Qt::Key_Down:
        return stepVertically(1);
    case Qt::Key_Left:
        return stepAcross(-1);
    case Qt::Key_Right:
        return stepAcross(1);
    case Qt::Key_Home:
        setHighlighted(m_cells.isEmpty() ? -1 : 0);
        return true;
    case Qt::Key_End:
        // With no cells this is -1, the value for no highlight.
        setHighlighted(int(m_cells.size()) - 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_highlighted >= 0)
            choose(m_highlighted);
        return true;
    case Qt::Key_Space:
        // Space chooses only where the style lets it, but is consumed either way.
        if (!style()->styleHint(QStyle::SH_Menu_SpaceActivatesItem, nullptr, this))
            return true;
        if (m_highlighted >= 0)
            choose(m_highlighted);
        return true;
    default:
        break;
    }

    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event.text();
    if (text.size() != 1 || !text[0].isPrint())
        return false;
    // A printable key that is nobody's mnemonic is swallowed, as a native menu does.
    const QChar key = text[0].toUpper();
    // Both sides are upper case, and a cell without a mnemonic holds a null character, which no
    // printable key equals.
    const auto it = std::find_if(m_cells.cbegin(), m_cells.cend(),
                                 [key](const Cell &cell) { return cell.mnemonic == key; });
    if (it != m_cells.cend()) {
        const int index = int(it - m_cells.cbegin());
        setHighlighted(index);
        choose(index);
    }
    return true;
}

QSize NavigatorGrid::sizeHint() const
{
    ensureLayout();
    return m_size;
}

QSize NavigatorGrid::minimumSizeHint() const
{
    return sizeHint();
}

void NavigatorGrid::paintEvent(QPaintEvent *event)
{
    ensureLayout();
    QPainter painter(this);
    for (qsizetype i = 0; i < m_cells.size(); ++i) {
        if (!event->rect().intersects(m_rects[i]))
            continue;
        QStyleOptionMenuItem option;
        initStyleOption(&option, m_cells[i]);
        option.rect = m_rects[i];
        style()->drawControl(QStyle::CE_MenuItem, &option, &painter, this);
    }
    for (const QRect &divider : std::as_const(m_dividers)) {
        // The shade line is centred on x, so a bar with its left edge at 50 gets x = 51 and fills
        // pixels 50 and 51.
        const int x = divider.left() + divider.width() / 2;
        qDrawShadeLine(&painter, x, divider.top(), x, divider.bottom(), palette(), true, DividerLineWidth / 2,
                       0);
    }
}

void NavigatorGrid::mouseMoveEvent(QMouseEvent *event)
{
    // Over a divider or outside the cells the index is -1, which clears the highlight.
    setHighlighted(indexAt(event->position().toPoint()));
}

void NavigatorGrid::mousePressEvent(QMouseEvent *event)
{
    // Items are chosen on release, so a press only moves the highlight.
    setHighlighted(indexAt(event->position().toPoint()));
}

void NavigatorGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Only the point of release counts: pressing on one item and letting go over another chooses
    // the second.
    const int index = indexAt(event->position().toPoint());
    if (index >= 0)
        choose(index);
}

void NavigatorGrid::leaveEvent(QEvent *)
{
    setHighlighted(-1);
}

void NavigatorGrid::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        invalidateLayout();
    QWidget::changeEvent(event);
}

void NavigatorGrid::initStyleOption(QStyleOptionMenuItem *option, const Cell &cell) const
{
    option->initFrom(this);
    // Drops the state flags taken from the grid as a whole, such as mouse-over, which would
    // otherwise apply to each item; the ones needed are then set per cell.
    option->state = QStyle::State_None;
    if (window()->isActiveWindow())
        option->state |= QStyle::State_Active;
    if (isEnabled())
        option->state |= QStyle::State_Enabled;
    else
        option->palette.setCurrentColorGroup(QPalette::Disabled);
    if (m_highlighted >= 0 && m_cells[m_highlighted].tag == cell.tag)
        option->state |= QStyle::State_Selected;
    option->font = font();
    option->fontMetrics = fontMetrics();
    option->menuItemType = QStyleOptionMenuItem::Normal;
    option->checkType = QStyleOptionMenuItem::NotCheckable;
    option->menuHasCheckableItems = false;
    option->checked = false;
    // No space is requested for icons or shortcuts, since the cells have neither.
    option->maxIconWidth = 0;
    option->reservedShortcutWidth = 0;
    option->menuRect = rect();
    option->text = cell.caption;
}

void NavigatorGrid::ensureLayout() const
{
    if (m_layoutValid)
        return;

    // Measured the way a menu measures its items, so each cell looks like a native one.
    int rowHeight = 0;
    QList<int> columnWidth(m_columnCount, 0);
    for (const Cell &cell : m_cells) {
        QStyleOptionMenuItem option;
        initStyleOption(&option, cell);
        const QFontMetrics &fm = option.fontMetrics;
        // Measured with mnemonics interpreted, so the marking ampersand adds no width and a
        // doubled one counts once.
        const QSize text(
            fm.boundingRect(QRect(), Qt::TextSingleLine | Qt::TextShowMnemonic, cell.caption).width(),
            fm.height());
        const QSize size = style()->sizeFromContents(QStyle::CT_MenuItem, &option, text, this);
        // Rows share the tallest cell's height across the whole grid, which keeps them level from
        // column to column; widths are per column.
        rowHeight = std::max(rowHeight, size.height());
        columnWidth[cell.column] = std::max(columnWidth[cell.column], size.width());
    }

    int rows = 0;
    for (int c = 0; c < m_columnCount; ++c)
        rows = std::max(rows, columnLength(c));
    const int height = rows * rowHeight;
    // A quarter of the font height, at least 2 pixels, stays free on each side of the bar. With
    // height 16 the gap is 2 + 2 * 4 = 10; after a first column 40 wide, the bar stands at 44 and
    // the next column starts at 50.
    const int gap = DividerLineWidth + 2 * std::max(2, fontMetrics().height() / 4);

    QList<int> columnLeft(m_columnCount, 0);
    m_dividers.clear();
    int x = 0;
    for (int c = 0; c < m_columnCount; ++c) {
        if (c > 0) {
            m_dividers.append(QRect(x + (gap - DividerLineWidth) / 2, 0, DividerLineWidth, height));
            x += gap;
        }
        columnLeft[c] = x;
        x += columnWidth[c];
    }

    m_rects.clear();
    for (const Cell &cell : m_cells)
        m_rects.append(
            QRect(columnLeft[cell.column], cell.row * rowHeight, columnWidth[cell.column], rowHeight));
    m_size = QSize(x, height);
    m_layoutValid = true;
}

void NavigatorGrid::invalidateLayout()
{
    // Only marks the geometry stale; the next reader recomputes it. updateGeometry() tells a
    // surrounding layout that the size hint may have changed.
    m_layoutValid = false;
    updateGeometry();
    update();
}

int NavigatorGrid::indexOfTag(int tag) const
{
    for (qsizetype i = 0; i < m_cells.size(); ++i) {
        if (m_cells[i].tag == tag)
            return int(i);
    }
    return -1;
}

int NavigatorGrid::indexAt(const QPoint &pos) const
{
    ensureLayout();
    for (qsizetype i = 0; i < m_rects.size(); ++i) {
        if (m_rects[i].contains(pos))
            return int(i);
    }
    return -1;
}

int NavigatorGrid::indexAt(int column, int row) const
{
    for (qsizetype i = 0; i < m_cells.size(); ++i) {
        if (m_cells[i].column == column && m_cells[i].row == row)
            return int(i);
    }
    return -1;
}

int NavigatorGrid::columnLength(int column) const
{
    return int(std::count_if(m_cells.cbegin(), m_cells.cend(),
                             [column](const Cell &cell) { return cell.column == column; }));
}

void NavigatorGrid::setHighlighted(int index)
{
    if (index == m_highlighted)
        return;
    ensureLayout();
    if (m_highlighted >= 0)
        update(m_rects[m_highlighted]);
    m_highlighted = index;
    if (m_highlighted >= 0)
        update(m_rects[m_highlighted]);
}

bool NavigatorGrid::stepVertically(int direction)
{
    // Up and Down walk the items in menu order, running from the foot of one column to the head of
    // the next, and wrap around at either end, as native menus with column breaks do.
    const int count = int(m_cells.size());
    if (count == 0)
        return true;
    // From no highlight, Down starts at the first item and Up at the last. Otherwise adding count
    // keeps the remainder from going negative: with 5 items, Up from 0 gives (0 - 1 + 5) % 5 = 4.
    if (m_highlighted < 0)
        setHighlighted(direction > 0 ? 0 : count - 1);
    else
        setHighlighted((m_highlighted + direction + count) % count);
    return true;
}

bool NavigatorGrid::stepAcross(int direction)
{
    if (m_highlighted < 0)
        return false;
    const Cell &cell = m_cells[m_highlighted];
    const int column = cell.column + direction;
    if (column < 0 || column >= m_columnCount)
        return false;
    // A shorter column takes its last item for the rows it lacks.
    const int row = std::min(cell.row, columnLength(column) - 1);
    // With columns of 10, 10 and 9 items, Right from row 9 of the second gives min(9, 8) = 8, the
    // last row of the third.
    setHighlighted(indexAt(column, row));
    return true;
}

void NavigatorGrid::choose(int index)
{
    // The index must be that of an existing cell; callers rule out -1 first.
    emit chosen(m_cells[index].tag);
}
