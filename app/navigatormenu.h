#pragma once

#include <QList>
#include <QMenu>
#include <QRect>

class NavigatorGrid;
class QMenuBar;
class QWidgetAction;

/// The "Навигация" drop-down of the main menu: a blank item and the sheets 1 to 28 in three columns
/// (blank and 1 to 9, 10 to 19, 20 to 28) with bars between them. Items 1 to 9 and 10 carry the
/// mnemonics 1 to 9 and 0. Choosing a sheet closes the menu and then emits itemClicked() with the
/// sheet's number as tag; choosing the blank item only closes the menu. The menu takes the font of
/// the window it belongs to. Screen readers see the drop-down as a menu of the 29 items, each named by
/// its text, with a press action that chooses it.
class NavigatorMenu : public QMenu
{
    Q_OBJECT
public:
    /// With a menu bar, the menu adds itself to it (as the bar's own, non-native menu) and F10 in the
    /// bar's window opens it.
    explicit NavigatorMenu(QMenuBar *menuBar = nullptr);

    /// The tags of the items, one list per column from left to right; the blank item has tag 0.
    QList<QList<int>> columns() const;
    /// Where the item with this tag is drawn, in the menu's coordinates; null for an unknown tag.
    QRect itemRect(int tag) const;
    /// The bars between the columns, from left to right, in the menu's coordinates.
    QList<QRect> dividerRects() const;
    /// The item's caption as displayed, its underlined mnemonic marked by a preceding "&".
    QString itemCaption(int tag) const;
    /// The tag of the highlighted item, or -1 when none is.
    int highlightedTag() const;
    /// The tags of the items in menu order, the blank item's 0 first.
    QList<int> tags() const;
    /// The item's text without its mnemonic: "1" to "28", and a blank.
    QString itemText(int tag) const;
    /// Chooses the item as a click on it does.
    void chooseItem(int tag);

signals:
    /// A sheet item was chosen; emitted once the menu has closed.
    void itemClicked(int tag);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void choose(int tag);
    QPoint gridOffset() const;

    NavigatorGrid *m_grid;
    QWidgetAction *m_action;
};
