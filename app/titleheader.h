#pragma once

#include <QHeaderView>

/// The street grid's title row. Its size hint depends only on the column titles, their font and the
/// style, so it is kept from one change of the rows to the next instead of having the titles laid out
/// again at every keystroke (Qt's header forgets it whenever the model resets).
class TitleHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit TitleHeader(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    void setModel(QAbstractItemModel *model) override;

protected:
    bool event(QEvent *event) override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    void forgetSizeHint() { m_sizeHint = QSize(); }

    mutable QSize m_sizeHint;
};
