#include "dbgrid.h"

#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

/// The street grid draws its lines and its texts itself: the same pixels as Qt's table view and its
/// styled delegate draw.
class tst_DBGrid : public QObject
{
    Q_OBJECT
private slots:
    void paintsAsQtDoes_data();
    void paintsAsQtDoes();
};

void tst_DBGrid::paintsAsQtDoes_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QRect>("painted");
    QTest::addColumn<int>("scrolledBy");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<Qt::LayoutDirection>("direction");

    // The view is 300 x 200, the column 150 wide, the third row current: rows fill the view, or end
    // above its foot; all of it is painted, or only a part that starts inside a row and a column; the
    // rows scrolled or not; the view with the focus (the current row framed) or without.
    const QRect all(0, 0, 300, 200);
    const QRect part(40, 33, 170, 91);
    QTest::newRow("100 %, full") << 1.0 << 40 << all << 0 << false << Qt::LeftToRight;
    QTest::newRow("100 %, few rows") << 1.0 << 3 << all << 0 << false << Qt::LeftToRight;
    QTest::newRow("100 %, a part") << 1.0 << 40 << part << 0 << false << Qt::LeftToRight;
    QTest::newRow("100 %, scrolled") << 1.0 << 40 << all << 7 << false << Qt::LeftToRight;
    QTest::newRow("100 %, focused") << 1.0 << 40 << all << 0 << true << Qt::LeftToRight;
    QTest::newRow("150 %, full") << 1.5 << 40 << all << 0 << false << Qt::LeftToRight;
    QTest::newRow("150 %, a part, focused") << 1.5 << 40 << part << 0 << true << Qt::LeftToRight;
    QTest::newRow("200 %, full") << 2.0 << 40 << all << 0 << false << Qt::LeftToRight;
    QTest::newRow("200 %, few rows, a part") << 2.0 << 3 << part << 0 << false << Qt::LeftToRight;
    QTest::newRow("200 %, focused") << 2.0 << 40 << all << 0 << true << Qt::LeftToRight;
    QTest::newRow("100 %, right to left") << 1.0 << 40 << all << 0 << false << Qt::RightToLeft;
}

void tst_DBGrid::paintsAsQtDoes()
{
    QFETCH(qreal, ratio);
    QFETCH(int, rows);
    QFETCH(QRect, painted);
    QFETCH(int, scrolledBy);
    QFETCH(bool, focused);
    QFETCH(Qt::LayoutDirection, direction);

    // Street names as the grid shows them, and one too long for the column, which is elided.
    const QStringList names = {QStringLiteral("1 Мая пл."),
                               QStringLiteral("Абая ул."),
                               QStringLiteral("26 Бакинских Комиссаров ул."),
                               QStringLiteral("Имени Героев Советского Союза Летчиков-Испытателей бульв."),
                               QStringLiteral("Ясная ул."),
                               QString()};
    QStandardItemModel model(rows, 1);
    for (int r = 0; r < rows; ++r)
        model.setItem(r, new QStandardItem(names[r % names.size()]));
    DBGrid grid;
    QTableView stock;
    stock.setGridStyle(Qt::SolidLine);
    for (QTableView *view : {static_cast<QTableView *>(&grid), &stock}) {
        view->setLayoutDirection(direction);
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
        view->setCurrentIndex(model.index(qMin(2, rows - 1), 0));
        view->verticalScrollBar()->setValue(scrolledBy);
    }
    if (focused) {
        // One view has the focus at a time; each is painted while it has it.
        grid.activateWindow();
        grid.setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&grid));
        QTRY_VERIFY(grid.hasFocus());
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
    if (focused) {
        stock.activateWindow();
        stock.setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&stock));
        QTRY_VERIFY(stock.hasFocus());
    }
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
