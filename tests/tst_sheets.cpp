/*
 * Tests what the window shows when a sheet is opened, and what the separate drawing program does
 * with files already in its folder. The window tests set up a Pictures folder, open a window over
 * it, drive it through NavigatorClick() or ShowMapCell(), and compare the current file, the
 * picture and the two scroll bars with known values. Where an error is expected, the call runs
 * inside ErrorDisplay::guarded() with a MessageBoxAnswer already in place, which then gives the
 * text of the box. The configuration folder and the good sheets are members that the tests share,
 * while windows are made afresh.
 */
#include "citymaptest.h"
#include "errordisplay.h"
#include "filebytes.h"
#include "imagewidget.h"
#include "mapscrollbox.h"
#include "sheetfixture.h"
#include "tfmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

#include <jpeglib.h>

#include <jerror.h>

#include <sys/stat.h>

/// Sheets opened in the window: from the menu, at a cell, and when the file is bad.
class tst_Sheets : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TfMain> openWindow(const QString &pictures)
    {
        return showWindow(testStartup(m_config), pictures);
    }
    static MapScrollBox *map(const TfMain &w)
    {
        return w.findChild<MapScrollBox *>(QStringLiteral("ScrollBox1"));
    }
    static QPoint positions(const TfMain &w)
    {
        return QPoint(map(w)->horizontalScrollBar()->value(), map(w)->verticalScrollBar()->value());
    }
    /// Resizes the window so that the map's visible area is `visible` once a sheet is shown.
    static void setVisibleArea(TfMain &w, QSize visible)
    {
        // The window grows or shrinks by what the visible area lacks. One pass may not be enough,
        // because scroll bars that come or go change the area again. After three passes the loop
        // gives up without a word, so callers check visibleArea() themselves.
        for (int i = 0; i < 3 && map(w)->visibleArea() != visible; ++i)
            w.resize(w.size() + visible - map(w)->visibleArea());
    }

    QTemporaryDir m_config;
    SheetFixture m_sheets;

private slots:
    void drawingLeavesOthersFilesAlone()
    {
        // The sample sheets are drawn where nothing is or where the record says the drawer put the file;
        // a file the user changed, and a link, stay as they are, and the drawer says so once.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString pictures = dir.filePath(QStringLiteral("Pictures"));
        const QString record = dir.filePath(QStringLiteral("drawn.sha256"));
        // Returns the standard output after exit code 0 and the standard error otherwise, so that
        // a failed run shows its own message in the QVERIFY2 that follows.
        const auto draw = [&] {
            QProcess drawer;
            drawer.start(QStringLiteral(CITYMAP_DRAWSHEETS), {QStringLiteral("--record"), record, pictures});
            drawer.waitForFinished(-1);
            return drawer.exitCode() == 0 ? QString::fromUtf8(drawer.readAllStandardOutput())
                                          : QString::fromUtf8(drawer.readAllStandardError());
        };
        QString said = draw();
        QVERIFY2(said.startsWith(QStringLiteral("30 sheets written to ")), qPrintable(said));
        // The record has one line for a drawn file, so counting newlines counts the files it
        // vouches for.
        QCOMPARE(readFile(record).count('\n'), 30);
        const QByteArray sheet12 = readFile(pictures + QStringLiteral("/12.jpg"));

        // Three situations for the second run: 07 no longer matches its record, 09 is a link to a
        // file outside the folder, and 12 is gone. The first two must stay and the third must be
        // drawn again, which gives 30 - 2 = 28 sheets written.
        QVERIFY(writeFile(pictures + QStringLiteral("/07.jpg"), "the user's own sheet 7"));
        const QString outside = dir.filePath(QStringLiteral("elsewhere.jpg"));
        QVERIFY(writeFile(outside, "a file outside"));
        QVERIFY(QFile::remove(pictures + QStringLiteral("/09.jpg")));
        QVERIFY(QFile::link(outside, pictures + QStringLiteral("/09.jpg")));
        QVERIFY(QFile::remove(pictures + QStringLiteral("/12.jpg")));

        said = draw();
        QCOMPARE(said.count(QStringLiteral("left alone")), 1);
        QVERIFY2(
            said.startsWith(QStringLiteral("citymap-drawsheets: left alone 2 file(s) in ") + pictures +
                            QStringLiteral(" that were not drawn here: 07.jpg, 09.jpg\n28 sheets written")),
            qPrintable(said));
        QCOMPARE(readFile(pictures + QStringLiteral("/07.jpg")), QByteArray("the user's own sheet 7"));
        // Writing through the link would change this outside file; replacing the link would fail
        // the isSymLink() check below.
        QCOMPARE(readFile(outside), QByteArray("a file outside"));
        QVERIFY(QFileInfo(pictures + QStringLiteral("/09.jpg")).isSymLink());
        QCOMPARE(readFile(pictures + QStringLiteral("/12.jpg")), sheet12);
        const QByteArray drawn = readFile(record);
        QCOMPARE(drawn.count('\n'), 28);
        // The two spaces before the name and the newline after it tie the match to a whole name at
        // the end of a record line. Files left alone drop out of the record, hence 28 lines.
        QVERIFY(!drawn.contains("  07.jpg\n") && !drawn.contains("  09.jpg\n") &&
                drawn.contains("  12.jpg\n"));
    }

    void menuOpensEachSheetAtItsTopLeft()
    {
        auto w = openWindow(m_sheets.path());
        QVERIFY(w);
        w->NavigatorClick(1);
        setVisibleArea(*w, QSize(600, 480));
        // The menu shows a sheet centred on its cell А-1, whose centre is at 280, 235. Only a view
        // of at least twice that, 560 x 470, is held at 0, 0; one 520 wide would stop at 280 - 260
        // = 20.
        QVERIFY(map(*w)->visibleArea().width() >= 560 && map(*w)->visibleArea().height() >= 470);
        for (int sheet = 1; sheet <= 28; ++sheet) {
            // The map is moved away from the corner first, so that 0, 0 afterwards proves the
            // click put it there.
            map(*w)->horizontalScrollBar()->setValue(300);
            map(*w)->verticalScrollBar()->setValue(200);
            w->NavigatorClick(sheet);
            QCOMPARE(w->currentPictureFile(), m_sheets.sheet(sheet));
            QCOMPARE(positions(*w), QPoint(0, 0));
        }
        QCOMPARE(w->findChild<QTabWidget *>()->currentWidget()->objectName(), QStringLiteral("tsMap"));
    }

    void cellTargets_data()
    {
        QTest::addColumn<QSize>("visible");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<int>("kvadrat");
        QTest::addColumn<QPoint>("expected");
        // Sheets are 1790 x 1210: no clamping in these cases.
        QTest::newRow("520 x 372, А-1") << QSize(520, 372) << QStringLiteral("А") << 1 << QPoint(20, 49);
        // The view is centred on a cell of 410 x 370, the first of them starting at 75, 50.
        // Across: 75 + 3 * 410 + 205 - 260 = 1250. Down: 50 + 2 * 370 + 185 - 186 = 789.
        QTest::newRow("520 x 372, В-4") << QSize(520, 372) << QStringLiteral("В") << 4 << QPoint(1250, 789);
        // The view is one pixel narrower than the cell. The centre, 690, less 409 / 2 in whole
        // numbers would give 486, but the expected position is the cell's edge, 485. Down: 605 -
        // 186 = 419.
        QTest::newRow("409 across: the cell's left edge at the view's")
            << QSize(409, 372) << QStringLiteral("Б") << 2 << QPoint(75 + 410, 370 + 50 - 1);
        // Centring would ask for 1510 - 450 = 1060 and 975 - 350 = 625, beyond the maxima of 890
        // and 510.
        QTest::newRow("large view, В-4: clamped to the maxima")
            << QSize(900, 700) << QStringLiteral("В") << 4 << QPoint(1790 - 900, 1210 - 700);
    }
    void cellTargets()
    {
        QFETCH(QSize, visible);
        QFETCH(QString, letter);
        QFETCH(int, kvadrat);
        QFETCH(QPoint, expected);
        auto w = openWindow(m_sheets.path());
        QVERIFY(w);
        w->NavigatorClick(3);
        setVisibleArea(*w, visible);
        // The expected positions hold for this exact area only.
        QCOMPARE(map(*w)->visibleArea(), visible);
        w->ShowMapCell(MapCell{3, letter, kvadrat});
        QCOMPARE(positions(*w), expected);
    }

    void badLetterChangesNothing()
    {
        auto w = openWindow(m_sheets.path());
        QVERIFY(w);
        w->ShowMapCell(MapCell{4, QStringLiteral("Б"), 2});
        const QPoint before = positions(*w);
        MessageBoxAnswer answer;
        ErrorDisplay::guarded([&] { w->ShowMapCell(MapCell{4, QStringLiteral("Г"), 1}); });
        QCOMPARE(answer.box().text, QStringLiteral("Неправильная буква \"Г\""));
        QCOMPARE(positions(*w), before);
    }

    void badSheetChangesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message"); // %1: the sheet's path
        QTest::newRow("missing") << "missing"
                                 << "Не могу открыть файл %1.";
        QTest::newRow("a directory") << "directory"
                                     << "Не могу открыть файл %1.";
        QTest::newRow("a FIFO") << "fifo"
                                << "Не могу открыть файл %1.";
        // The number comes from jerror.h of the libjpeg built against, so the row follows that
        // library's numbering.
        QTest::newRow("empty") << "empty.jpg" << QString::asprintf("JPEG error #%d.", int(JERR_INPUT_EMPTY));
        QTest::newRow("not a JPEG") << "not-a-jpeg.jpg"
                                    << QString::asprintf("JPEG error #%d.", int(JERR_NO_SOI));
        QTest::newRow("cut before the scan")
            << "truncated-before-scan.jpg" << QString::asprintf("JPEG error #%d.", int(JERR_SOF_NO_SOS));
        QTest::newRow("too big to hold") << "too-big-header.jpg"
                                         << "Лист %1 слишком велик: 30000 × 30000 точек.";
        QTest::newRow("claims 60000 x 60000") << "claims-60000x60000.jpg"
                                              << "Лист %1 слишком велик: 60000 × 60000 точек.";
        QTest::newRow("too many scans to decode") << "many-scans-progressive.jpg"
                                                  << "Лист %1 слишком сложен: работы в 71,1 раза больше, "
                                                     "чем у обычного листа того же размера, а допустимо в 6 "
                                                     "раз.";
    }
    void badSheetChangesNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir pictures;
        SheetFixture good(1);
        QVERIFY(QFile::copy(good.sheet(1), pictures.filePath(QStringLiteral("01.jpg"))));
        const QString bad = pictures.filePath(QStringLiteral("02.jpg"));
        // Three kinds are made on the spot, "missing" by making nothing; any other kind is the
        // name of a file in the test data. Opening a FIFO for reading normally blocks until a
        // writer comes, so that case would hang if the sheet were opened in the plain way.
        if (kind == QLatin1String("directory"))
            QVERIFY(QDir().mkdir(bad));
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
        else if (kind != QLatin1String("missing"))
            QVERIFY(QFile::copy(QStringLiteral(CITYMAP_TEST_DATA "/") + kind, bad));

        auto w = openWindow(pictures.path());
        QVERIFY(w);
        w->NavigatorClick(1);
        map(*w)->horizontalScrollBar()->setValue(123);
        map(*w)->verticalScrollBar()->setValue(45);
        const auto *image = w->findChild<ImageWidget *>(QStringLiteral("Image1"));
        // An equal cache key later means that the same picture is still held, not just one that
        // looks like it.
        const qint64 picture = image->picture().cacheKey();

        // The second attempt shows that the first failure left nothing behind, such as a note that
        // sheet 2 is already open, which would suppress the error.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            MessageBoxAnswer answer;
            ErrorDisplay::guarded([&] { w->NavigatorClick(2); });
            QVERIFY(answer.box().seen);
            QCOMPARE(answer.box().text, message.arg(bad));
            QCOMPARE(w->currentPictureFile(), pictures.filePath(QStringLiteral("01.jpg")));
            QCOMPARE(image->picture().cacheKey(), picture);
            QCOMPARE(positions(*w), QPoint(123, 45));
        }
    }
};

CITYMAP_TEST_MAIN(tst_Sheets)
#include "tst_sheets.moc"
