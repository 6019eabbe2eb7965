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

TMapLink *AddLink(TMapLinkList *List, int PictNum, const QString &Letter, int Kvadrat)
{
    TMapLink *link = List->Add();
    link->Button->setProperty("Tag", List->Count() - 1);
    link->Button->setText(QStringLiteral("%1 %2-%3").arg(PictNum).arg(Letter).arg(Kvadrat));
    link->PictNum = PictNum;
    link->Letter = Letter;
    link->Kvadrat = Kvadrat;
    return link;
}

int ButtonTag(const QAbstractButton *button)
{
    return button->property("Tag").toInt();
}
