#include "titleheader.h"

#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

/// The grid's title row keeps its size across changes of the rows, and only then.
class tst_TitleHeader : public QObject
{
    Q_OBJECT
private slots:
    void sizeFollowsTitleFontAndModel();
};

void tst_TitleHeader::sizeFollowsTitleFontAndModel()
{
    QStandardItemModel model(3, 1);
    model.setHorizontalHeaderLabels({QStringLiteral("Название улицы")});
    QTableView view;
    auto *header = new TitleHeader(&view);
    view.setHorizontalHeader(header);
    view.setModel(&model);
    QFont font = header->font();
    font.setPixelSize(12);
    header->setFont(font);
    const int plain = header->sizeHint().height();

    // Rows coming and going leave the title as it is.
    model.setRowCount(0);
    model.setRowCount(2226);
    QCOMPARE(header->sizeHint().height(), plain);

    // A larger font, a title of two lines, another model: each is measured afresh.
    font.setPixelSize(40);
    header->setFont(font);
    const int large = header->sizeHint().height();
    QVERIFY2(large > plain + 20, qPrintable(QStringLiteral("%1 after %2").arg(large).arg(plain)));
    model.setHorizontalHeaderLabels({QStringLiteral("Название\nулицы")});
    QVERIFY(header->sizeHint().height() > large + 20);
    QStandardItemModel other(1, 1);
    other.setHorizontalHeaderLabels({QStringLiteral("x")});
    view.setModel(&other);
    QCOMPARE(header->sizeHint().height(), large);
}

QTEST_MAIN(tst_TitleHeader)
#include "tst_titleheader.moc"
