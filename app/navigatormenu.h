#pragma once

#include <QList>
#include <QMenu>
#include <QRect>

class MemoryTable;
class NavigatorGrid;
class QMenuBar;
class QWidgetAction;

/// The "Навигация" drop-down of the main menu: a blank item and the map's sheets 1 to N in columns of
/// ten with bars between them (blank and 1 to 9, 10 to 19, 20 to 29, ...), so that each row holds the
/// numbers with one last digit; the sample city's 28 make three columns. Items 1 to 9 and 10 carry the
/// mnemonics 1 to 9 and 0. Choosing a sheet closes the menu and then emits itemClicked() with the
/// sheet's number as tag; choosing the blank item only closes the menu. The menu takes the font of
/// the window it belongs to. Screen readers see the drop-down as a menu of its items, each named by
/// its text, with a press action that chooses it.
class NavigatorMenu : public QMenu
{
    Q_OBJECT
public:
    /// With a menu bar, the menu adds itself to it (as the bar's own, non-native menu) and F10 in the
    /// bar's window opens it.
    explicit NavigatorMenu(QMenuBar *menuBar = nullptr);

    /// Lists the sheets of the map these links belong to: in the program built on the sample city its
    /// 28, else 1 to the highest sheet a link names.
    void setSheets(const MemoryTable &links);
    /// Lists the sheets 1 to `count` (none for 0), while the menu is closed.
    void setSheetCount(int count);
    int sheetCount() const { return m_sheetCount; }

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
    /// The item's text without its mnemonic: the sheet's number, and a blank.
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

    int m_sheetCount = 0;
    NavigatorGrid *m_grid;
    QWidgetAction *m_action;
};
