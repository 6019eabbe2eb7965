/*
 * Builds and lays out a column of checkable link buttons, one per map cell, and presents them to
 * screen readers. AddLink drives the path: Add places a new button below the last and joins it to
 * the exclusive group, then the caption is set, the button is fitted to it, and the cell is copied
 * in. Each new position is read from the previous button's real geometry, so a link has to be
 * fitted before the next one is added. Lengths start as device pixels and pass through inQtPixels
 * with the ratio that list and links share.
 */
#include "maplink.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QtMath>

namespace {

// The room a caption needs beside its text (the button's frame and a pixel) and above and below it.
constexpr int CaptionSideMargin = 3;
constexpr int CaptionTopMargin = 1;

/// A link button: a tool button that screen readers know as one (see LinkButtonAccessible).
class LinkButton : public QToolButton
{
    Q_OBJECT
public:
    using QToolButton::QToolButton;
};

/// A link button as a screen reader sees it: named by its caption, checkable, and whichever of its
/// actions is done (press, or toggle as Qt offers a checkable button) is a click, so that it opens its
/// cell as the mouse does. Qt's own would only flip the checked state, and the map would not move.
class LinkButtonAccessible : public QAccessibleWidget
{
public:
    explicit LinkButtonAccessible(LinkButton *button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        // An accessible name set on the widget wins over the caption.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return button()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        s.pressed = button()->isDown();
        return s;
    }
    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled())
            names << pressAction() << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &name) override
    {
        // Both names end here even when the button is disabled, so the base class never gets to
        // toggle it without a click.
        if (name == pressAction() || name == toggleAction()) {
            if (widget()->isEnabled())
                button()->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }
};

// Returning null for other objects lets Qt go on to its other factories and its own interfaces.
QAccessibleInterface *linkButtonAccessible(const QString &, QObject *object)
{
    if (auto *button = qobject_cast<LinkButton *>(object))
        return new LinkButtonAccessible(button);
    return nullptr;
}

} // namespace

TMapLink::TMapLink(QWidget *buttonParent, qreal pixelRatio)
    : Button(new LinkButton(buttonParent)), m_pixelRatio(pixelRatio > 0 ? pixelRatio : 1)
{
    // A function-local static runs its initialiser once, so the factory is installed a single time
    // however many links are made.
    static const bool accessible = [] {
        QAccessible::installFactory(linkButtonAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    Button->setAutoRaise(true);
    Button->setCheckable(true);
    Button->setFocusPolicy(Qt::NoFocus);
    Button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The zero y is provisional: TMapLinkList::Add moves the button to its row.
    Button->setGeometry(inQtPixels(ButtonLeft, m_pixelRatio), 0, inQtPixels(ButtonWidth, m_pixelRatio),
                        inQtPixels(ButtonHeight, m_pixelRatio));
}

int TMapLink::inQtPixels(int devicePixels, qreal pixelRatio)
{
    // At ratio 1.5 a height of 22 becomes 14.67 and so 15.
    return pixelRatio == 1 ? devicePixels : qCeil(devicePixels / pixelRatio);
}

void TMapLink::fitCaption()
{
    const QFontMetrics metrics(Button->font());
    const QSize needed(metrics.horizontalAdvance(Button->text()) +
                           2 * inQtPixels(CaptionSideMargin, m_pixelRatio),
                       metrics.height() + 2 * inQtPixels(CaptionTopMargin, m_pixelRatio));
    // The larger value is taken in each direction separately, so a long caption widens the button
    // without making it taller.
    Button->resize(needed.expandedTo(
        QSize(inQtPixels(ButtonWidth, m_pixelRatio), inQtPixels(ButtonHeight, m_pixelRatio))));
}

TMapLink::~TMapLink()
{
    // The button's parent widget would delete it as a child too, so links have to go before that
    // widget does.
    delete Button;
}

TMapLinkList::TMapLinkList(QWidget *buttonParent, qreal pixelRatio)
    : m_buttonParent(buttonParent), m_pixelRatio(pixelRatio > 0 ? pixelRatio : 1),
      m_group(std::make_unique<QButtonGroup>())
{
    m_group->setExclusive(true);
}

TMapLinkList::~TMapLinkList()
{
    Clear();
}

TMapLink *TMapLinkList::Add()
{
    // Worked out before the push, while back() is still the previous link. QRect::bottom() is top
    // + height - 1, hence the + 1: at ratio 1 the first button covers 5 to 26 and the second
    // starts at 26 + 1 + 1 = 28.
    const int top = m_items.empty() ? TMapLink::inQtPixels(TMapLink::ButtonTop, m_pixelRatio)
                                    : m_items.back()->Button->geometry().bottom() + 1 +
                                          TMapLink::inQtPixels(TMapLink::ButtonStep - TMapLink::ButtonHeight,
                                                               m_pixelRatio);
    // Held by pointer, so links already handed out stay put when the vector grows; Clear ends
    // them.
    m_items.push_back(std::make_unique<TMapLink>(m_buttonParent, m_pixelRatio));
    TMapLink *link = m_items.back().get();
    link->Button->move(link->Button->x(), top);
    m_group->addButton(link->Button);
    return link;
}

void TMapLinkList::Clear()
{
    m_items.clear();
}

QSize TMapLinkList::columnSize() const
{
    QSize size(TMapLink::inQtPixels(TMapLink::ButtonLeft + TMapLink::ButtonWidth, m_pixelRatio),
               TMapLink::inQtPixels(TMapLink::columnHeight(0), m_pixelRatio));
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
    // Assigns only the MapCell part; the link keeps its own button and ratio.
    static_cast<MapCell &>(*link) = Cell;
    return link;
}

#include "maplink.moc"
