#include "titleheader.h"

#include <QEvent>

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
