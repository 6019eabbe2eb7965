#pragma once

#include <QList>
#include <QRect>
#include <QStringList>
#include <QWidget>

class QKeyEvent;
class QStyleOptionMenuItem;

/// The body of a drop-down menu whose items stand in columns: an item can start a new column, and a
/// vertical bar divides neighbouring columns. Items are painted as the current style paints menu
/// items, highlighted under the mouse or by the keyboard, and chosen by a click, Enter or their
/// mnemonic. The grid never takes the focus; the menu that holds it passes its keys to handleKey().
class NavigatorGrid : public QWidget
{
    Q_OBJECT
public:
    struct Item
    {
        int tag = 0;
        QString text;
        bool breakBefore = false; ///< the item starts a new column
    };

    explicit NavigatorGrid(const QList<Item> &items, QWidget *parent = nullptr);

    /// Replaces the items; nothing is highlighted then.
    void setItems(const QList<Item> &items);

    /// The captions with mnemonics given automatically: each caption in turn gets the first letter or
    /// digit that no earlier caption took (letters compared in upper case); a caption with nothing free
    /// gets none. A literal "&" is kept by doubling it.
    static QStringList withMnemonics(const QStringList &texts);

    /// The tags of the items, one list per column, columns from left to right.
    QList<QList<int>> columns() const;
    /// Where the item with this tag is drawn, in the grid's coordinates; null for an unknown tag.
    QRect itemRect(int tag) const;
    /// The bars between neighbouring columns, from left to right.
    QList<QRect> dividerRects() const;
    /// The caption as displayed, its mnemonic marked by a preceding "&".
    QString caption(int tag) const;
    /// The item's own text, without a mnemonic: what a screen reader names it by.
    QString text(int tag) const;
    /// The items' tags in their order.
    QList<int> tags() const;
    /// Chooses the item as a click on it does.
    void chooseTag(int tag);
    /// The tag of the highlighted item, or -1 when none is.
    int highlightedTag() const;
    void setHighlightedTag(int tag);
    void highlightFirst();

    /// Acts on a key pressed while the menu is open. Returns false for the keys the menu itself should
    /// handle: Esc, Left and Right when there is no column that way (or nothing is highlighted), other
    /// keys that type nothing, and keys with Ctrl, Alt or Meta.
    bool handleKey(const QKeyEvent &event);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    /// An item was chosen by the mouse or the keyboard.
    void chosen(int tag);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Cell
    {
        int tag;
        QString text;
        QString caption;
        QChar mnemonic; ///< upper case; null when the caption has none
        int column;
        int row;
    };

    void initStyleOption(QStyleOptionMenuItem *option, const Cell &cell) const;
    void ensureLayout() const;
    void invalidateLayout();
    int indexOfTag(int tag) const;
    int indexAt(const QPoint &pos) const;
    int indexAt(int column, int row) const;
    int columnLength(int column) const;
    void setHighlighted(int index);
    bool stepVertically(int direction);
    bool stepAcross(int direction);
    void choose(int index);

    QList<Cell> m_cells;
    int m_columnCount = 0;
    int m_highlighted = -1;
    mutable bool m_layoutValid = false;
    mutable QList<QRect> m_rects; ///< per cell
    mutable QList<QRect> m_dividers;
    mutable QSize m_size;
};
