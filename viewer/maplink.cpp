/*
 * Builds a street's links, each a map cell with its own checkable button, and keeps the buttons in
 * one exclusive group. AddLink() has the list create the item, then fills in caption and cell.
 */
#include "maplink.h"

TMapLink::TMapLink(QWidget *buttonParent) : Button(new QToolButton(buttonParent))
{
    Button->setAutoRaise(true);
    Button->setCheckable(true);
    Button->setFocusPolicy(Qt::NoFocus);
    Button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Button->setGeometry(ButtonLeft, 0, ButtonWidth, ButtonHeight);
}

TMapLink::~TMapLink()
{
    // Deleting the button also takes it out of its parent widget and its button group.
    delete Button;
}

TMapLinkList::TMapLinkList(QWidget *buttonParent)
    : m_buttonParent(buttonParent), m_group(std::make_unique<QButtonGroup>())
{
    m_group->setExclusive(true);
}

TMapLinkList::~TMapLinkList()
{
    Clear();
}

TMapLink *TMapLinkList::Add()
{
    m_items.push_back(std::make_unique<TMapLink>(m_buttonParent));
    TMapLink *link = m_items.back().get();
    m_group->addButton(link->Button);
    return link;
}

void TMapLinkList::Clear()
{
    m_items.clear();
}

TMapLink *TMapLinkList::linkOf(const QAbstractButton *button) const
{
    for (const auto &item : m_items) {
        if (item->Button == button)
            return item.get();
    }
    return nullptr;
}

TMapLink *AddLink(TMapLinkList *List, const MapCell &Cell)
{
    TMapLink *link = List->Add();
    link->Button->setText(Cell.caption());
    // Assigns just the MapCell part, as a TMapLink cannot be copied; Button stays as it is.
    static_cast<MapCell &>(*link) = Cell;
    return link;
}
