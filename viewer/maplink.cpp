#include "maplink.h"

#include <QFontMetrics>

namespace {

// The room a caption needs beside its text (the button's frame and a pixel) and above and below it.
constexpr int CaptionSideMargin = 3;
constexpr int CaptionTopMargin = 1;

} // namespace

TMapLink::TMapLink(QWidget *buttonParent) : Button(new QToolButton(buttonParent))
{
    Button->setAutoRaise(true);
    Button->setCheckable(true);
    Button->setFocusPolicy(Qt::NoFocus);
    Button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Button->setGeometry(ButtonLeft, 0, ButtonWidth, ButtonHeight);
}

void TMapLink::fitCaption()
{
    const QFontMetrics metrics(Button->font());
    const QSize needed(metrics.horizontalAdvance(Button->text()) + 2 * CaptionSideMargin,
                       metrics.height() + 2 * CaptionTopMargin);
    Button->resize(needed.expandedTo(QSize(ButtonWidth, ButtonHeight)));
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

QSize TMapLinkList::columnSize() const
{
    QSize size(TMapLink::ButtonLeft + TMapLink::ButtonWidth, TMapLink::columnHeight(0));
    for (const auto &item : m_items) {
        const QRect button = item->Button->geometry();
        size = size.expandedTo(QSize(button.left() + button.width(), button.top() + button.height()));
    }
    return size;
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
    link->fitCaption();
    static_cast<MapCell &>(*link) = Cell;
    return link;
}
