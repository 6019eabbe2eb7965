#include "citymaptest.h"
#include "errordisplay.h"
#include "gazetteer.h"
#include "imagewidget.h"
#include "maplink.h"
#include "mapscrollbox.h"
#include "memorytable.h"
#include "panel.h"
#include "sheetfixture.h"
#include "tfmain.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>

/// Opening a street: its buttons, its caption, the sheet of its first cell, and what the buttons do.
class tst_LinksPanel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TfMain> openWindow(int pixelsPerInch = 120)
    {
        return showWindow(testStartup(m_config, pixelsPerInch), m_sheets.path());
    }
    static QList<QToolButton *> buttons(const TfMain &w)
    {
        QList<QToolButton *> result;
        for (int i = 0; i < w.linkList()->Count(); ++i)
            result << w.linkList()->Items(i)->Button;
        return result;
    }
    static MapScrollBox *map(const TfMain &w)
    {
        return w.findChild<MapScrollBox *>(QStringLiteral("ScrollBox1"));
    }
    static const QImage &picture(const TfMain &w)
    {
        return w.findChild<ImageWidget *>(QStringLiteral("Image1"))->picture();
    }
    static QPoint positions(const TfMain &w)
    {
        return QPoint(map(w)->horizontalScrollBar()->value(), map(w)->verticalScrollBar()->value());
    }

    // Members of the test object, so both folders outlast the windows, which are local to their
    // tests.
    QTemporaryDir m_config;
    SheetFixture m_sheets;

private slots:
    void streetTwo()
    {
        auto w = openWindow();
        QVERIFY(w);
        w->ShowStreet(2);
        const auto b = buttons(*w);
        QCOMPARE(b.size(), 2);
        QCOMPARE(b[0]->text(), QStringLiteral("14 В-4"));
        QCOMPARE(b[1]->text(), QStringLiteral("30 А-2"));
        QCOMPARE(b[0]->geometry(), QRect(5, 5, 75, 22));
        QCOMPARE(b[1]->geometry(), QRect(5, 28, 75, 22));
        QCOMPARE(w->linkList()->linkOf(b[0]), w->linkList()->Items(0));
        QCOMPARE(w->linkList()->linkOf(b[1]), w->linkList()->Items(1));
        QVERIFY(b[0]->isChecked());
        QVERIFY(!b[1]->isChecked());
        QVERIFY(b[0]->autoRaise());
        QCOMPARE(w->findChild<Panel *>(QStringLiteral("pStreet"))->caption(), QStringLiteral("1 Мая ул."));
        QCOMPARE(w->findChild<QTabWidget *>(QStringLiteral("PageControl1"))->currentWidget()->objectName(),
                 QStringLiteral("tsMap"));
        QCOMPARE(w->currentPictureFile(), m_sheets.path() + QStringLiteral("/14.jpg"));
        // Cell В-4 centred in the view, worked out by hand: at 120 per inch the view is 510 × 362, the
        // cells 410 × 370 from (75, 50), and the view's corner half its excess over the cell short of the
        // cell's (halves cut toward zero): 50 left of the cell, 4 below its top, within the 1790 × 1210
        // sheet's scroll range (1280, 848). The other tests here centre cells the same way.
        QCOMPARE(map(*w)->visibleArea(), QSize(510, 362));
        QCOMPARE(positions(*w), QPoint(3 * 410 + 75 - 50, 2 * 370 + 50 + 4));
        QVERIFY(positions(*w) != QPoint(0, 0));
    }

    void manyLinksScroll()
    {
        auto w = openWindow();
        QVERIFY(w);
        // The street with the most links.
        MemoryTable *links = w->links();
        QHash<int, int> perKey;
        for (int row : links->visibleRows())
            ++perKey[links->integerAt(row, LinkField::UniKey)];
        // value() gives 0 for a key the hash lacks, so the first street met beats the starting
        // key. Where several streets share the largest count any of them will do, as the checks
        // below depend on the count alone.
        int key = 0;
        for (auto it = perKey.cbegin(); it != perKey.cend(); ++it)
            if (it.value() > perKey.value(key))
                key = it.key();
        QCOMPARE(perKey.value(key), 22);

        w->ShowStreet(key);
        const auto b = buttons(*w);
        QCOMPARE(b.size(), 22);
        for (int i = 0; i < b.size(); ++i)
            QCOMPARE(b[i]->geometry().top(), 5 + 23 * i);
        // The inner widget ends right below the last button: the 22nd starts at 5 + 23 * 21 = 488
        // and is 22 high, which gives 510 = 23 * 22 + 4.
        auto *panel = w->findChild<MapScrollBox *>(QStringLiteral("sbButtons"));
        QCOMPARE(panel->widget()->height(), 23 * 22 + 4);
        QVERIFY(panel->verticalScrollBar()->isVisible());
        QVERIFY(!panel->horizontalScrollBar()->isVisible());
        // Scrolled to the end first, so that the return to the top below has something to undo.
        panel->verticalScrollBar()->setValue(panel->verticalScrollBar()->maximum());
        QVERIFY(panel->verticalScrollBar()->value() > 0);

        // A street with few links brings the panel back to its top and hides the bar.
        w->ShowStreet(2);
        QCOMPARE(panel->verticalScrollBar()->value(), 0);
        QCOMPARE(panel->widget()->height(), 23 * 2 + 4);
        // The bar's visibility may change only when later events are handled, so this waits,
        // unlike the position and the height.
        QTRY_VERIFY(!panel->verticalScrollBar()->isVisible());
    }

    void buttonsAtEveryResolution_data()
    {
        QTest::addColumn<int>("pixelsPerInch");
        QTest::addColumn<bool>("grown"); // the caption no longer fits 75 × 22
        QTest::newRow("96 per inch") << 96 << false;
        QTest::newRow("120 per inch") << 120 << false;
        QTest::newRow("144 per inch") << 144 << false;
        QTest::newRow("192 per inch") << 192 << true;
    }
    void buttonsAtEveryResolution()
    {
        // Buttons are in screen pixels: 75 × 22, 23 apart, whatever the layout's scale, until their
        // caption in the scaled font needs more; then they grow just enough, in the same column.
        QFETCH(int, pixelsPerInch);
        QFETCH(bool, grown);
        auto w = openWindow(pixelsPerInch);
        QVERIFY(w);
        w->ShowStreet(1736);
        const auto b = buttons(*w);
        QCOMPARE(b.size(), 22);
        const QSize size = b[0]->size();
        if (!grown)
            QCOMPARE(size, QSize(75, 22));
        else
            QVERIFY2(size.height() > 22, qPrintable(QStringLiteral("%1 high").arg(size.height())));
        int widest = 0;
        for (int i = 0; i < b.size(); ++i) {
            QCOMPARE(b[i]->pos(), QPoint(5, 5 + (size.height() + 1) * i));
            QCOMPARE(b[i]->height(), size.height());
            widest = qMax(widest, b[i]->width());
            if (i == 0)
                continue; // down, and framed
            // The caption lies wholly inside its button: a button that is not down draws only it.
            const QImage image = b[i]->grab().toImage();
            const QRgb background = image.pixel(0, 0);
            QRect ink;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixel(x, y) != background)
                        ink |= QRect(x, y, 1, 1);
            QVERIFY2(!ink.isEmpty(), qPrintable(b[i]->text()));
            QVERIFY2(QRect(QPoint(1, 0), image.size() - QSize(2, 0)).contains(ink),
                     qPrintable(QStringLiteral("%1: %2,%3 %4x%5 in %6x%7")
                                    .arg(b[i]->text())
                                    .arg(ink.x())
                                    .arg(ink.y())
                                    .arg(ink.width())
                                    .arg(ink.height())
                                    .arg(image.width())
                                    .arg(image.height())));
        }
        QCOMPARE(grown, widest > 75 || size.height() > 22);
        auto *strip = w->findChild<MapScrollBox *>(QStringLiteral("sbButtons"));
        QCOMPARE(strip->widget()->size(), QSize(5 + widest, 5 + 22 * (size.height() + 1) - 1));
    }

    // The strip's width scales with the resolution but the buttons stay 75 pixels wide. So at 96
    // per inch the bar covers part of each button, and at 120 the buttons fit beside it.
    void captionsWholeBesideTheBar_data()
    {
        QTest::addColumn<int>("pixelsPerInch");
        QTest::addColumn<int>("stripWidth");
        QTest::addColumn<bool>("barOverButtons"); // the bar hides the right end of the buttons
        QTest::newRow("96 per inch") << 96 << 85 << true;
        QTest::newRow("120 per inch") << 120 << 105 << false;
    }
    void captionsWholeBesideTheBar()
    {
        // The street with 22 links at the default window size: the strip's scroll bar shows, and every
        // caption must still read whole and centred on its 75-pixel button.
        QFETCH(int, pixelsPerInch);
        QFETCH(int, stripWidth);
        QFETCH(bool, barOverButtons);
        auto w = openWindow(pixelsPerInch);
        QVERIFY(w);
        w->ShowStreet(1736);
        QCOMPARE(w->findChild<Panel *>(QStringLiteral("pStreet"))->caption(),
                 QStringLiteral("Смородинская наб."));
        QCOMPARE(w->findChild<QWidget *>(QStringLiteral("pButtons"))->width(), stripWidth);
        auto *strip = w->findChild<MapScrollBox *>(QStringLiteral("sbButtons"));
        QTRY_VERIFY(strip->verticalScrollBar()->isVisible());
        const auto b = buttons(*w);
        QCOMPARE(b.size(), 22);
        QCOMPARE(b[0]->text(), QStringLiteral("14 В-2"));
        // How much of a button the strip shows beside its bar.
        const int shown = strip->viewport()->width() - 5;
        QCOMPARE(shown < 75, barOverButtons);
        // Button 0 is left out because ShowStreet leaves it down, and its frame would count as
        // part of the caption.
        for (int i = 1; i < b.size(); ++i) {
            // Buttons that are not down draw no frame: only their caption differs from the background.
            const QImage image = b[i]->grab().toImage();
            QCOMPARE(image.size(), QSize(75, 22));
            const QRgb background = image.pixel(0, 0);
            // Starts as an empty range, left beyond right. A button with no caption pixels keeps
            // right at -1 and fails the first check below.
            int left = image.width(), right = -1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixel(x, y) != background) {
                        left = qMin(left, x);
                        right = qMax(right, x);
                    }
            QVERIFY2(right >= 0, qPrintable(b[i]->text()));
            QVERIFY2(
                right < shown,
                qPrintable(QStringLiteral("%1 ends at %2 of %3").arg(b[i]->text()).arg(right).arg(shown)));
            // On a 75-pixel button the last column is 74, so the right margin is 74 - right. A
            // caption from column 15 to 58 has margins of 15 and 16, a difference of 1; up to 2 is
            // allowed for rounding and the shape of the letters.
            QVERIFY2(qAbs(left - (74 - right)) <= 2,
                     qPrintable(QStringLiteral("%1 from %2 to %3").arg(b[i]->text()).arg(left).arg(right)));
        }
        // And on the screen the strip shows those pixels, beside the bar.
        const QImage seen = strip->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage second = b[1]->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint at = b[1]->mapTo(strip->viewport(), QPoint(0, 0));
        // Only the part of the button beside the bar can be compared: all 75 columns where they
        // fit, otherwise the first ones that show.
        const int width = qMin(shown, 75);
        QCOMPARE(seen.copy(at.x(), at.y(), width, 22), second.copy(0, 0, width, 22));
    }

    void buttonOfShownSheetOnlyScrolls()
    {
        auto w = openWindow();
        QVERIFY(w);
        // Street 1 Мая ул. has 14 В-4 and 30 А-2; 2 (30 А-2) follows; find a street with two cells on one
        // sheet.
        MemoryTable *links = w->links();
        int key = 0;
        int previousKey = -1, previousSheet = -1;
        for (int row : links->visibleRows()) {
            const int k = links->integerAt(row, LinkField::UniKey),
                      sheet = links->integerAt(row, LinkField::PictNum);
            if (k == previousKey && sheet == previousSheet) {
                key = k;
                break;
            }
            previousKey = k;
            previousSheet = sheet;
        }
        QVERIFY(key > 0);
        w->ShowStreet(key);
        const auto b = buttons(*w);
        int same = -1;
        for (int i = 1; i < b.size() && same < 0; ++i)
            if (w->linkList()->Items(i)->PictNum == w->linkList()->Items(0)->PictNum)
                same = i;
        QVERIFY(same > 0);
        const qint64 shown = picture(*w).cacheKey();
        QTest::mouseClick(b[same], Qt::LeftButton);
        QCOMPARE(picture(*w).cacheKey(), shown);
        QVERIFY(b[same]->isChecked());
        QVERIFY(!b[0]->isChecked());
        const TMapLink *link = w->linkList()->Items(same);
        QCOMPARE(link->Letter + QString::number(link->Kvadrat), QStringLiteral("Б2"));
        QCOMPARE(positions(*w), QPoint(1 * 410 + 75 - 50, 1 * 370 + 50 + 4));

        // Street 2's second button is on another sheet: that one is read.
        w->ShowStreet(2);
        const qint64 before = picture(*w).cacheKey();
        QTest::mouseClick(buttons(*w)[1], Qt::LeftButton);
        QVERIFY(picture(*w).cacheKey() != before);
        QCOMPARE(w->currentPictureFile(), m_sheets.path() + QStringLiteral("/30.jpg"));
    }

    void sameStreetTwiceReadsTwice()
    {
        auto w = openWindow();
        QVERIFY(w);
        // The sheet of the street's first cell is written anew in between.
        w->ShowStreet(2);
        const int sheet = w->linkList()->Items(0)->PictNum;
        m_sheets.write(sheet, QSize(100, 80));
        const auto restore =
            qScopeGuard([&] { m_sheets.write(sheet, QSize(SheetFixture::Width, SheetFixture::Height)); });
        w->ShowStreet(2);
        QCOMPARE(picture(*w).size(), QSize(100, 80));
    }

    void clickOnDownButtonRecentres()
    {
        auto w = openWindow();
        QVERIFY(w);
        w->ShowStreet(2);
        QToolButton *first = buttons(*w)[0];
        const QPoint centre = positions(*w);
        // Moves the map off the cell, so that a click which did nothing would be noticed.
        map(*w)->horizontalScrollBar()->setValue(0);
        map(*w)->verticalScrollBar()->setValue(0);
        // Set up before the first click, because the total further down includes it.
        QSignalSpy clicks(first, &QAbstractButton::clicked);
        QTest::mouseClick(first, Qt::LeftButton);
        QVERIFY(first->isChecked());
        QCOMPARE(positions(*w), centre);

        map(*w)->horizontalScrollBar()->setValue(0);
        doubleClick(first, first->rect().center());
        // One click from the single press and two from the double click. Each press on a button
        // that is already down must count as a click and must not release it.
        QCOMPARE(clicks.size(), 3);
        QVERIFY(first->isChecked());
        QCOMPARE(positions(*w), centre);
    }

    void keyZeroShowsNothing()
    {
        auto w = openWindow();
        QVERIFY(w);
        w->ShowStreet(2);
        w->streets()->setOnFilterRecord([](const MemoryTable &, int) { return false; });
        w->streets()->setFiltered(true);
        w->ShowStreet(0);
        QCOMPARE(w->linkList()->Count(), 0);
        QVERIFY(w->findChild<Panel *>(QStringLiteral("pStreet"))->caption().isEmpty());
        QVERIFY(w->currentPictureFile().isEmpty());
        QVERIFY(picture(*w).isNull());
        QCOMPARE(w->findChild<QTabWidget *>(QStringLiteral("PageControl1"))->currentWidget()->objectName(),
                 QStringLiteral("tsMap"));
    }

    void errorOnFirstButtonKeepsButtons()
    {
        auto w = openWindow();
        QVERIFY(w);
        QTemporaryDir empty;
        w->setPicturesDir(empty.path());
        MessageBoxAnswer answer;
        ErrorDisplay::guarded([&] { w->ShowStreet(2); });
        QVERIFY(answer.box().seen);
        QCOMPARE(answer.box().text, QStringLiteral("Не могу открыть файл %1/14.jpg.").arg(empty.path()));
        QCOMPARE(w->linkList()->Count(), 2);
        QVERIFY(buttons(*w)[0]->isChecked());
        QVERIFY(w->currentPictureFile().isEmpty());
    }

    void menuKeepsButtons()
    {
        auto w = openWindow();
        QVERIFY(w);
        w->ShowStreet(2);
        w->NavigatorClick(5);
        QCOMPARE(w->linkList()->Count(), 2);
        QVERIFY(buttons(*w)[0]->isChecked());
        QCOMPARE(w->currentPictureFile(), m_sheets.path() + QStringLiteral("/05.jpg"));
        QCOMPARE(positions(*w), QPoint(75 - 50, 50 + 4)); // А-1
    }
};

CITYMAP_TEST_MAIN(tst_LinksPanel)
#include "tst_linkspanel.moc"
