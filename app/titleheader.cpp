#include "titleheader.h"

#include <QEvent>
#include <QStyleOptionHeader>

TitleHeader::TitleHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    connect(this, &QHeaderView::sectionCountChanged, this, &TitleHeader::forgetSizeHint);
}

QSize TitleHeader::sizeHint() const
{
    if (!m_sizeHint.isValid())
        m_sizeHint = QHeaderView::sizeHint();
    return m_sizeHint;
}

void TitleHeader::setModel(QAbstractItemModel *model)
{
    forgetSizeHint();
    QHeaderView::setModel(model);
    if (model)
        connect(model, &QAbstractItemModel::headerDataChanged, this, &TitleHeader::forgetSizeHint);
}

bool TitleHeader::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LocaleChange:
    case QEvent::LayoutDirectionChange:
        forgetSizeHint();
        break;
    default:
        break;
    }
    return QHeaderView::event(event);
}

// Qt measures a title in the bold face of a highlighted section. This header never highlights, and
// the bold face would be one more font to load before the window's first frame.
QSize TitleHeader::sectionSizeFromContents(int logicalIndex) const
{
    if (!model())
        return QHeaderView::sectionSizeFromContents(logicalIndex);
    ensurePolished();
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.section = logicalIndex;
    option.fontMetrics = fontMetrics();
    option.text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
}
