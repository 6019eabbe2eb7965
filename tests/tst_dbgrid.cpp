#include "dbgrid.h"

#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

/// The street grid draws its lines itself: the same pixels as Qt's table view draws with its pen.
class tst_DBGrid : public QObject
{
    Q_OBJECT
private slots:
    void gridLinesAsQtDrawsThem_data();
    void gridLinesAsQtDrawsThem();
};

void tst_DBGrid::gridLinesAsQtDrawsThem_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QRect>("painted");
    QTest::addColumn<int>("scrolledBy");

    // The view is 300 x 200, the column 150 wide: rows fill it, or end above its foot; all of it is
    // painted, or only a part that starts inside a row and a column; the rows scrolled or not.
    const QRect all(0, 0, 300, 200);
    const QRect part(40, 33, 170, 91);
    QTest::newRow("100 %, full") << 1.0 << 40 << all << 0;
    QTest::newRow("100 %, few rows") << 1.0 << 3 << all << 0;
    QTest::newRow("100 %, a part") << 1.0 << 40 << part << 0;
    QTest::newRow("100 %, scrolled") << 1.0 << 40 << all << 7;
    QTest::newRow("150 %, full") << 1.5 << 40 << all << 0;
    QTest::newRow("150 %, a part") << 1.5 << 40 << part << 0;
    QTest::newRow("200 %, full") << 2.0 << 40 << all << 0;
    QTest::newRow("200 %, few rows, a part") << 2.0 << 3 << part << 0;
}

void tst_DBGrid::gridLinesAsQtDrawsThem()
{
    QFETCH(qreal, ratio);
    QFETCH(int, rows);
    QFETCH(QRect, painted);
    QFETCH(int, scrolledBy);

    QStandardItemModel model(rows, 1);
    for (int r = 0; r < rows; ++r)
        model.setItem(r, new QStandardItem(QStringLiteral("Улица %1").arg(r + 1)));
    DBGrid grid;
    QTableView stock;
    stock.setGridStyle(Qt::SolidLine);
    for (QTableView *view : {static_cast<QTableView *>(&grid), &stock}) {
        view->setModel(&model);
        view->setPalette(grid.palette());
        view->setWordWrap(false);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->verticalHeader()->hide();
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->verticalHeader()->setDefaultSectionSize(grid.verticalHeader()->defaultSectionSize());
        view->setColumnWidth(0, 150);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->viewport()->setFixedSize(300, 200);
        view->adjustSize();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        view->selectRow(qMin(2, rows - 1));
        view->verticalScrollBar()->setValue(scrolledBy);
    }
    QCOMPARE(grid.viewport()->size(), QSize(300, 200));

    const auto render = [&](QWidget *viewport) {
        QImage image(QSize(300, 200) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::magenta);
        viewport->render(&image, QPoint(), QRegion(painted));
        return image;
    };
    const QImage ours = render(grid.viewport());
    const QImage theirs = render(stock.viewport());
    for (int y = 0; y < ours.height(); ++y) {
        for (int x = 0; x < ours.width(); ++x) {
            if (ours.pixel(x, y) != theirs.pixel(x, y))
                QFAIL(
                    qPrintable(QStringLiteral("pixel %1,%2 is %3, Qt's is %4")
                                   .arg(x)
                                   .arg(y)
                                   .arg(QColor(ours.pixel(x, y)).name(), QColor(theirs.pixel(x, y)).name())));
        }
    }
}

QTEST_MAIN(tst_DBGrid)
#include "tst_dbgrid.moc"
