#pragma once

#include <QHeaderView>

/// The street grid's title row: a horizontal header that measures its titles in the header's own
/// font.
class TitleHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit TitleHeader(QWidget *parent = nullptr);

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
};
