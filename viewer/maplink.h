#pragma once

#include "mapcell.h"

#include <QButtonGroup>
#include <QString>
#include <QToolButton>

#include <memory>
#include <vector>

/// One place where the shown street lies: a map cell, with the button that shows it. The item owns
/// the button. The buttons of a street stand in one column, ButtonStep pixels apart from ButtonTop,
/// ButtonWidth × ButtonHeight screen pixels large at every resolution; a button grows only where its
/// caption, in the window's font at a high resolution, would not fit whole. Where each of Qt's pixels is
/// `pixelRatio` device pixels (a Wayland output scale), these lengths are rounded up to whole Qt pixels.
/// A screen reader's press or toggle of the button is a click on it.
class TMapLink : public MapCell
{
public:
    static constexpr int ButtonLeft = 5;
    static constexpr int ButtonTop = 5;
    static constexpr int ButtonWidth = 75;
    static constexpr int ButtonHeight = 22;
    static constexpr int ButtonStep = ButtonHeight + 1;

    /// The height of the column's content with `count` buttons, down to the last one's bottom edge:
    /// 23 × count + 4 (4 with none).
    static constexpr int columnHeight(int count)
    {
        return ButtonTop + (count - 1) * ButtonStep + ButtonHeight;
    }

    /// `buttonParent`: the widget the button is shown on, if known already.
    explicit TMapLink(QWidget *buttonParent = nullptr, qreal pixelRatio = 1);
    ~TMapLink();
    TMapLink(const TMapLink &) = delete;
    TMapLink &operator=(const TMapLink &) = delete;

    /// Grows the button just enough to show its caption whole, where ButtonWidth × ButtonHeight does not.
    void fitCaption();

    /// A length in device pixels as whole Qt pixels, rounded up.
    static int inQtPixels(int devicePixels, qreal pixelRatio);

    QToolButton *Button;

private:
    qreal m_pixelRatio;
};

/// The links of the street now shown, in button order, each button put in the column below the one
/// before. The buttons of one list form a radio group: putting one down pops up the other; clearing the
/// list destroys every button.
class TMapLinkList
{
public:
    /// `buttonParent`: the widget the buttons are shown on; created there, they need no reparenting.
    explicit TMapLinkList(QWidget *buttonParent = nullptr, qreal pixelRatio = 1);
    ~TMapLinkList();

    TMapLink *Add();
    void Clear();
    int Count() const { return static_cast<int>(m_items.size()); }
    TMapLink *Items(int index) const { return m_items.at(index).get(); }
    /// The item whose button `button` is, or nullptr for a button of no item of this list.
    TMapLink *linkOf(const QAbstractButton *button) const;
    QButtonGroup *group() const { return m_group.get(); }
    /// The size of the column's content: as wide as the widest button's right edge (at least
    /// ButtonLeft + ButtonWidth), as high as the last button's bottom edge (columnHeight(0) with none).
    QSize columnSize() const;

private:
    QWidget *m_buttonParent;
    qreal m_pixelRatio;
    std::unique_ptr<QButtonGroup> m_group;
    std::vector<std::unique_ptr<TMapLink>> m_items;
};

/// Appends a link to `List` for `Cell` and captions its button with the cell ("%d %s-%d").
TMapLink *AddLink(TMapLinkList *List, const MapCell &Cell);
