#include "citymaptest.h"
#include "dbgrid.h"
#include "displaychoice.h"
#include "errordisplay.h"
#include "gazetteer.h"
#include "imagewidget.h"
#include "maplink.h"
#include "mapscrollbox.h"
#include "memorytable.h"
#include "navigatormenu.h"
#include "panel.h"
#include "tfmain.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPolygon>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>

#include "programwindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

/// What the layout is at the X server's resolution (its Xft.dpi), worked out by hand from the layout's
/// units: lengths times the text height (13 at 96 per inch, 16 at 120, 19 at 144, 26 at 192) over 16,
/// edges rounded half away from zero.
struct Layout
{
    int pSearchHeight;
    QRect label1;
    QRect eSearch;
    int pButtonsWidth;
    int pStreetHeight;
    QSize button;
    int scrollBarWidth; // 14 at 96 per inch, scaled and cut to whole pixels
};

Layout layoutAt(int pixelsPerInch)
{
    switch (pixelsPerInch) {
    case 96:
        return {33, QRect(7, 10, 91, 13), QRect(104, 7, 124, 19), 85, 27, QSize(75, 22), 14};
    case 120:
        return {41, QRect(8, 12, 112, 16), QRect(128, 8, 153, 24), 105, 33, QSize(75, 22), 17};
    case 144:
        return {49, QRect(10, 14, 133, 19), QRect(152, 10, 182, 28), 125, 39, QSize(75, 22), 21};
    case 192:
        // The captions no longer fit 75 × 22: the buttons grow (an empty size: not 75 × 22).
        return {67, QRect(13, 20, 182, 26), QRect(208, 13, 249, 39), 171, 54, QSize(), 28};
    default:
        return {};
    }
}

} // namespace

/// The real window on a real X server, driven by real input from outside the program (xdotool), with
/// the outcome read back from the screen: which part of which sheet the map shows.
class tst_Screen : public QObject
{
    Q_OBJECT

private:
    static void xdotool(const QStringList &arguments)
    {
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), arguments), 0);
    }
    /// Sheet `n` (10 or more) of the sample city.
    QString sheetPath(int n) const { return QStringLiteral("%1/%2.jpg").arg(m_pictures).arg(n); }

    // Looked up by object name at each call, since init() builds a new window for every test and a
    // stored pointer would dangle.
    MapScrollBox *map() const { return m_window->findChild<MapScrollBox *>(QStringLiteral("ScrollBox1")); }
    // Gives the object name of the tab page in front, such as tsGrid for the list of streets or
    // tsMap for the map.
    QString page() const
    {
        return m_window->findChild<QTabWidget *>(QStringLiteral("PageControl1"))
            ->currentWidget()
            ->objectName();
    }

    /// What the map's visible area shows on the screen.
    QImage screenOfMap() const
    {
        QWidget *viewport = map()->viewport();
        const QPoint origin = viewport->mapToGlobal(QPoint(0, 0));
        // Window id 0 stands for the whole screen, so the pixels are what the X server shows
        // there, including anything that lies over the map. QImage compares the format as well as
        // the pixels, hence the conversion to one fixed format before findInSheet() uses the
        // picture.
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, origin.x(), origin.y(), viewport->width(), viewport->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    /// Where in `sheet` the picture `seen` was taken from: the scroll position read off the screen, or
    /// (-1, -1) when the screen shows no part of the sheet.
    static QPoint findInSheet(const QImage &sheet, const QImage &seen)
    {
        // A view larger than the sheet in one direction is compared over the sheet's extent only,
        // so the loops below still have one position to try in that direction.
        const int w = qMin(seen.width(), sheet.width()), h = qMin(seen.height(), sheet.height());
        QList<QPoint> probes;
        // A grid of 7 x 7 points reaching from corner to corner: with w = 601 the columns are 0,
        // 100, 200 and so on up to 600.
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 7; ++j)
                probes << QPoint((w - 1) * i / 6, (h - 1) * j / 6);
        // Tries every position at which the w x h area still fits in the sheet, row by row from
        // the top left. If the same picture occurs twice, the first place in that order is
        // returned.
        for (int y = 0; y <= sheet.height() - h; ++y) {
            for (int x = 0; x <= sheet.width() - w; ++x) {
                bool same = true;
                // The 49 probes turn a wrong position down cheaply, at the first pixel that
                // differs. Copying and comparing the whole area at each position would be far too
                // slow for a search that the tests repeat while they wait.
                for (const QPoint &p : probes) {
                    if (sheet.pixel(x + p.x(), y + p.y()) != seen.pixel(p)) {
                        same = false;
                        break;
                    }
                }
                // Probes that agree do not prove a match, so the whole area decides.
                if (same && sheet.copy(x, y, w, h) == seen.copy(0, 0, w, h))
                    return QPoint(x, y);
            }
        }
        return QPoint(-1, -1);
    }

    /// The scroll position at this screen's resolution, of those given for 96, 120, 144 and 192 per inch.
    QPoint atThisResolution(const QPolygon &positions) const
    {
        const int index = QList<int>{96, 120, 144, 192}.indexOf(m_pixelsPerInch);
        return index < 0 || index >= positions.size() ? QPoint(-1, -1) : positions[index];
    }

    /// Sheet `sheet` as libjpeg-turbo's own djpeg decodes it, apart from the program's decoder.
    QImage sheetPicture(int sheet) const
    {
        QProcess djpeg;
        djpeg.start(QStringLiteral("djpeg"), {QStringLiteral("-pnm"), sheetPath(sheet)});
        if (!djpeg.waitForFinished(-1) || djpeg.exitStatus() != QProcess::NormalExit || djpeg.exitCode() != 0)
            return QImage();
        return QImage::fromData(djpeg.readAllStandardOutput()).convertToFormat(QImage::Format_RGB32);
    }
    QPoint scrollPositions() const
    {
        return QPoint(map()->horizontalScrollBar()->value(), map()->verticalScrollBar()->value());
    }

    // Sends the move and the commands in `then` as one xdotool call, so the button or key acts
    // where the pointer has just been put. With an empty list the pointer only moves.
    static void xdotoolAt(QPoint global, const QStringList &then)
    {
        xdotool(QStringList{QStringLiteral("mousemove"), QString::number(global.x()),
                            QString::number(global.y())} +
                then);
    }
    DBGrid *grid() const { return m_window->findChild<DBGrid *>(QStringLiteral("DBGrid1")); }
    // The name in the current row of the data, whereas streetCaption() reads what the panel
    // displays. Comparing the two shows whether the panel follows the data.
    QString streetName() const { return m_window->streets()->fieldAsString(StreetField::StreetName); }
    QString streetCaption() const
    {
        return m_window->findChild<Panel *>(QStringLiteral("pStreet"))->caption();
    }

    QTemporaryDir m_config;
    QTemporaryDir m_drawn; // the sample sheets, where the build is made on a map of its own
    QString m_pictures;    // the sample sheets' folder
    std::unique_ptr<TfMain> m_window;
    int m_pixelsPerInch = 96;

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs a real X server");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is not installed");
        if (QStandardPaths::findExecutable(QStringLiteral("djpeg")).isEmpty())
            QSKIP("djpeg (Debian package libjpeg-turbo-progs) is not installed");
        m_pictures = QStringLiteral(CITYMAP_SAMPLE_PICTURES);
        if (!SampleLines::BuiltIn) {
            // The build drew no sample sheets: drawn here from the sample's own lines.
            m_pictures = m_drawn.path();
            QProcess drawer;
            drawer.start(QStringLiteral(CITYMAP_DRAWSHEETS),
                         {QStringLiteral("--streets"), SampleLines::streetsFile(), QStringLiteral("--links"),
                          SampleLines::linksFile(), m_pictures});
            QVERIFY(drawer.waitForFinished(-1));
            QVERIFY2(drawer.exitCode() == 0, drawer.readAllStandardError().constData());
        }
        QVERIFY2(QFile::exists(sheetPath(14)), "the sample sheets are not built");
        m_pixelsPerInch = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch());
        const QByteArray asked = qgetenv("CITYMAP_XFT_DPI");
        QCOMPARE(m_pixelsPerInch, asked.isEmpty() ? 96 : asked.toInt());
        // A user with an English and a Russian layout: the program switches to the Russian one at start,
        // so the keys of a Latin keyboard type Cyrillic letters.
        if (QProcess::execute(QStringLiteral("setxkbmap"),
                              {QStringLiteral("-layout"), QStringLiteral("us,ru")}) != 0)
            QSKIP("setxkbmap cannot set the keyboard layouts");
    }

    void init()
    {
        // Laid out at the screen's own resolution.
        m_window = showWindow(testStartup(m_config, 0), m_pictures, Shown::Active);
        QVERIFY(m_window);
        m_window->findChild<QLineEdit *>(QStringLiteral("eSearch"))->setFocus();
    }
    void cleanup() { m_window.reset(); }

    void startsWhereItShould()
    {
        // The window as the X server sees it.
        QProcess search;
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--name"), ProgramWindow::mainTitle()});
        QVERIFY(search.waitForFinished());
        const QStringList ids =
            QString::fromUtf8(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(ids.size(), 1);
        QProcess geometry;
        geometry.start(QStringLiteral("xdotool"),
                       {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), ids[0]});
        QVERIFY(geometry.waitForFinished());
        QHash<QString, int> values;
        for (const QString &line :
             QString::fromUtf8(geometry.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
            values.insert(line.section(u'=', 0, 0), line.section(u'=', 1).toInt());
        QCOMPARE(QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT")),
                 QRect(212, 124, 657, 525));

        auto *grid = m_window->findChild<QAbstractItemView *>(QStringLiteral("DBGrid1"));
        QCOMPARE(grid->model()->rowCount(), 2226);
        QCOMPARE(grid->currentIndex().row(), 0);
        QCOMPARE(page(), QStringLiteral("tsGrid"));
    }

    void typeAStreetAndEnter_data()
    {
        QTest::addColumn<QString>("keys"); // the Latin keys that carry the Cyrillic letters
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("sheet");
        // The cell centred in the map's view, worked out for each resolution: the view is 536 × 389 at 96
        // per inch, 511 × 360 at 120, 485 × 332 at 144 and 426 × 267 at 192, the cells 410 × 370 from
        // (75, 50), and the view's corner half its excess over the cell short of the cell's (halves cut
        // toward zero). None reaches the ends of a 1790 × 1210 sheet's scroll range.
        QTest::addColumn<QPolygon>("centred"); // at 96, 120, 144 and 192 per inch
        // 1 Мая ул.: cell В-4 of sheet 14; 1 Мая пл.: А-3 of sheet 10.
        QTest::newRow("1 Мая ул.") << QStringLiteral("1 мая ул") << QStringLiteral("1 мая ул") << 14
                                   << QPolygon({{1242, 781}, {1255, 795}, {1268, 809}, {1297, 841}});
        QTest::newRow("1 Мая пл.") << QStringLiteral("мая пл") << QStringLiteral("мая пл") << 10
                                   << QPolygon({{832, 41}, {845, 55}, {858, 69}, {887, 101}});
    }
    void typeAStreetAndEnter()
    {
        QFETCH(QString, keys);
        QFETCH(QString, typed);
        QFETCH(int, sheet);
        QFETCH(QPolygon, centred);
        auto *search = m_window->findChild<QLineEdit *>(QStringLiteral("eSearch"));
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), keys});
        QTRY_COMPARE(search->text(), typed);
        QCOMPARE(page(), QStringLiteral("tsGrid"));
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QTRY_COMPARE(page(), QStringLiteral("tsMap"));
        QCOMPARE(m_window->currentPictureFile(), sheetPath(sheet));
        const QImage picture = sheetPicture(sheet);
        QTRY_COMPARE(findInSheet(picture, screenOfMap()), atThisResolution(centred));
        QCOMPARE(scrollPositions(), atThisResolution(centred));
    }

    void menuOpensASheet()
    {
        QMenuBar *bar = m_window->menuBar();
        auto *menu = m_window->findChild<NavigatorMenu *>();
        QVERIFY(menu);
        const QPoint title = bar->mapToGlobal(bar->actionGeometry(bar->actions().first()).center());
        xdotool({QStringLiteral("mousemove"), QString::number(title.x()), QString::number(title.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
        QTRY_VERIFY(menu->isVisible());
        const QPoint item = menu->mapToGlobal(menu->itemRect(17).center());
        xdotool({QStringLiteral("mousemove"), QString::number(item.x()), QString::number(item.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
        QTRY_COMPARE(m_window->currentPictureFile(), sheetPath(17));
        QCOMPARE(page(), QStringLiteral("tsMap"));
        const QImage picture = sheetPicture(17);
        // Cell А-1 centred, worked out as typeAStreetAndEnter's.
        QTRY_COMPARE(findInSheet(picture, screenOfMap()),
                     atThisResolution(QPolygon({{12, 41}, {25, 55}, {38, 69}, {67, 101}})));
    }

    void layoutAtTheScreensResolution()
    {
        // The layout scaled by the text-height rule from the desktop's resolution, once: Qt scales
        // nothing more, and the window's own outer size stays as it is (startsWhereItShould).
        const Layout expected = layoutAt(m_pixelsPerInch);
        QVERIFY2(expected.pSearchHeight, "no layout worked out for this resolution");
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.0);
        QCOMPARE(m_window->findChild<QWidget *>(QStringLiteral("pSearch"))->height(), expected.pSearchHeight);
        QCOMPARE(m_window->findChild<QWidget *>(QStringLiteral("Label1"))->geometry(), expected.label1);
        QCOMPARE(m_window->findChild<QWidget *>(QStringLiteral("eSearch"))->geometry(), expected.eSearch);
        QCOMPARE(m_window->findChild<QWidget *>(QStringLiteral("pButtons"))->width(), expected.pButtonsWidth);
        QCOMPARE(m_window->findChild<QWidget *>(QStringLiteral("pStreet"))->height(), expected.pStreetHeight);
        // Style metrics follow the resolution: the scroll bars' width.
        QCOMPARE(map()->verticalScrollBar()->sizeHint().width(), expected.scrollBarWidth);
        m_window->ShowStreet(2);
        QToolButton *button = m_window->linkList()->Items(1)->Button;
        if (expected.button.isValid()) {
            QCOMPARE(button->size(), expected.button);
            QCOMPARE(button->y(), 5 + 23);
        } else {
            QVERIFY(button->height() > 22);
        }
    }

    void errorBoxIconAtTheScreensResolution()
    {
        // The stop icon fills the place the style gives it, in device pixels, at every resolution.
        QPixmap icon;
        int place = 0;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            poll.stop();
            for (const QLabel *label : box->findChildren<QLabel *>()) {
                if (!label->pixmap().isNull())
                    icon = label->pixmap();
            }
            place = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box);
            box->button(QMessageBox::Ok)->click();
        });
        poll.start(0);
        ErrorDisplay::showError(QStringLiteral("Ошибка"));
        QVERIFY(place >= 32 * m_pixelsPerInch / 96);
        QCOMPARE(icon.size(), QSize(place, place));
        QCOMPARE(icon.devicePixelRatio(), 1.0);
        // A red disc with a white cross at its centre.
        const QImage image = icon.toImage();
        QCOMPARE(QColor(image.pixel(place / 2, place / 2)), QColor(Qt::white));
        QVERIFY(qRed(image.pixel(place / 2, place / 8)) > 150 &&
                qGreen(image.pixel(place / 2, place / 8)) < 80);
    }

    void captionsWholeAtTheScreensResolution()
    {
        // The street with 22 links shows its strip's scroll bar beside captions that read whole.
        m_window->ShowStreet(1736);
        QCOMPARE(streetCaption(), QStringLiteral("Смородинская наб."));
        const int stripWidth = layoutAt(m_pixelsPerInch).pButtonsWidth;
        QCOMPARE(m_window->findChild<QWidget *>(QStringLiteral("pButtons"))->width(), stripWidth);
        auto *strip = m_window->findChild<MapScrollBox *>(QStringLiteral("sbButtons"));
        QCOMPARE(strip->width(), stripWidth - 2);
        QTRY_VERIFY(strip->verticalScrollBar()->isVisible());
        QWidget *viewport = strip->viewport();
        const QPoint origin = viewport->mapToGlobal(QPoint(0, 0));
        QImage screen;
        for (int i = 1; i < m_window->linkList()->Count(); ++i) {
            QToolButton *button = m_window->linkList()->Items(i)->Button;
            const QPoint at = button->mapTo(viewport, QPoint(0, 0));
            const int height = button->height();
            const int shown = qMin(viewport->width() - 5, button->width());
            if (at.y() + height > viewport->height())
                break;
            const QImage own = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QRgb background = own.pixel(0, 0);
            for (int y = 0; y < own.height(); ++y)
                for (int x = shown; x < own.width(); ++x)
                    QVERIFY2(own.pixel(x, y) == background, qPrintable(button->text()));
            // What the screen shows of the button is its caption whole.
            QTRY_COMPARE(screen = QGuiApplication::primaryScreen()
                                      ->grabWindow(0, origin.x() + at.x(), origin.y() + at.y(), shown, height)
                                      .toImage()
                                      .convertToFormat(QImage::Format_RGB32),
                         own.copy(0, 0, shown, height));
        }
    }

    void gridKeepsTheCurrentRowHighlighted_data() { addClicksKeepingTheRow(); }
    void gridKeepsTheCurrentRowHighlighted()
    {
        QFETCH(QString, where);
        m_window->findChild<QLineEdit *>(QStringLiteral("eSearch"))->setText(QStringLiteral("мая"));
        m_window->streets()->next();
        QCOMPARE(streetName(), QStringLiteral("1 Мая ул."));
        DBGrid *g = grid();
        QWidget *viewport = g->viewport();
        QStringList press{QStringLiteral("click"), QStringLiteral("1")};
        QPoint at;
        if (where == QLatin1String("below")) {
            at = QPoint(10, viewport->height() - 3);
            if (g->rowAt(at.y()) != -1)
                QSKIP("the matching rows fill the grid at this resolution");
        } else if (where == QLatin1String("right")) {
            at = QPoint(g->columnWidth(0) + 20, g->visualRect(g->model()->index(2, 0)).center().y());
            QVERIFY(at.x() < viewport->width());
        } else {
            at = g->visualRect(g->model()->index(1, 0)).center();
            press = QStringList{QStringLiteral("keydown"), QStringLiteral("ctrl"),  QStringLiteral("click"),
                                QStringLiteral("1"),       QStringLiteral("keyup"), QStringLiteral("ctrl")};
        }
        xdotoolAt(viewport->mapToGlobal(at), press);
        QTRY_VERIFY(g->hasFocus());
        QCOMPARE(streetName(), QStringLiteral("1 Мая ул."));
        QVERIFY(g->selectionModel()->isRowSelected(1, QModelIndex()));
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QTRY_COMPARE(page(), QStringLiteral("tsMap"));
        QCOMPARE(streetCaption(), QStringLiteral("1 Мая ул."));
    }

    void gridCtrlKeysStayInView_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("down");
        QTest::addColumn<int>("clicked"); // rows apart, so two clicks never make a double click
        QTest::newRow("Ctrl+Down") << QStringLiteral("ctrl+Down") << true << 495;
        QTest::newRow("Ctrl+Page Down") << QStringLiteral("ctrl+Page_Down") << true << 497;
        QTest::newRow("Ctrl+Up") << QStringLiteral("ctrl+Up") << false << 495;
        QTest::newRow("Ctrl+Page Up") << QStringLiteral("ctrl+Page_Up") << false << 497;
    }
    // Ctrl with an arrow or page key goes to the last or first row wholly in view, without
    // scrolling. Pressing it again must leave the row where it is.
    void gridCtrlKeysStayInView()
    {
        QFETCH(QString, key);
        QFETCH(bool, down);
        QFETCH(int, clicked);
        DBGrid *g = grid();
        QWidget *viewport = g->viewport();
        // The current row starts at 500, different from both rows that get clicked, so the wait
        // after the click cannot succeed too early. Row 490 on top puts 495 and 497 inside the
        // view.
        m_window->streets()->setCurrentRow(500);
        g->scrollTo(g->model()->index(490, 0), QAbstractItemView::PositionAtTop);
        // A click puts the focus in the grid on a row in the middle.
        xdotoolAt(viewport->mapToGlobal(g->visualRect(g->model()->index(clicked, 0)).center()),
                  {QStringLiteral("click"), QStringLiteral("1")});
        QTRY_COMPARE(g->currentIndex().row(), clicked);
        // Taken after the click and compared after each key, to show that the list has not
        // scrolled.
        const int top = g->rowAt(0);
        for (int i = 0; i < 3; ++i) {
            const int before = g->currentIndex().row();
            xdotool({QStringLiteral("key"), key});
            QTRY_VERIFY(g->currentIndex().row() != clicked);
            // The row reached is wholly in view, its grid line too, and the one beyond it is not.
            const int current = g->currentIndex().row();
            const int rowTop = g->rowViewportPosition(current);
            const int height = g->rowHeight(current);
            QVERIFY(rowTop >= 0 && rowTop + height <= viewport->height());
            // With rows 18 high in a viewport of 200, a row at 180 ends at 198 and fits, while the
            // next would end at 216 and be cut: 180 + 36 > 200. Upwards, the row before must begin
            // above 0.
            if (down)
                QVERIFY(rowTop + 2 * height > viewport->height());
            else
                QVERIFY(rowTop - height < 0);
            QCOMPARE(g->rowAt(0), top);
            if (i > 0)
                QCOMPARE(g->currentIndex().row(), before);
        }
    }

    // By default a double click on the edge between titles fits a Qt table's column to its
    // contents. Here it has to open the current street and leave the width alone.
    void doubleClickOnTheColumnEdge()
    {
        DBGrid *g = grid();
        QHeaderView *title = g->horizontalHeader();
        g->setColumnWidth(0, 400);
        m_window->streets()->setCurrentRow(3);
        // The column is 400 wide, so offset 399 is its last pixel, where the header takes hold of
        // the edge.
        const QPoint edge = title->viewport()->mapToGlobal(
            QPoint(title->sectionViewportPosition(0) + 399, title->height() / 2));
        // Both clicks come from a single call, close enough together to count as a double click.
        xdotoolAt(edge, {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                         QStringLiteral("1")});
        QTRY_COMPARE(page(), QStringLiteral("tsMap"));
        QCOMPARE(streetCaption(), streetName());
        // Rows count from 0, and row 3 holds the street with key 4.
        QCOMPARE(m_window->streets()->fieldAsInteger(StreetField::UniKey), 4);
        QCOMPARE(g->columnWidth(0), 400);
    }

    // The values are X button numbers, 1 for left and 3 for right. The rows cover letting go of
    // the first button pressed as well as of the second.
    void twoButtonDrag_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("released");
        QTest::newRow("left, right, left up") << "1"
                                              << "3"
                                              << "1";
        QTest::newRow("left, right, right up") << "1"
                                               << "3"
                                               << "3";
        QTest::newRow("right, left, right up") << "3"
                                               << "1"
                                               << "3";
    }
    // Pans with two buttons down and lets go of one. That ends the drag, whichever button it was,
    // and the one still held must not move the map.
    void twoButtonDrag()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, released);
        m_window->NavigatorClick(20);
        // Starting away from the sheet's edges leaves room to pan, so no movement is swallowed by
        // the end of a scroll bar.
        map()->horizontalScrollBar()->setValue(300);
        map()->verticalScrollBar()->setValue(200);
        const QPoint start = map()->viewport()->mapToGlobal(QPoint(300, 200));
        xdotoolAt(start, {QStringLiteral("mousedown"), first});
        QTRY_VERIFY(mapGrabbed());
        xdotool({QStringLiteral("mousedown"), second});
        xdotoolAt(start - QPoint(50, 0), {});
        // The map follows the pointer, so moving it 50 to the left raises the scroll position from
        // 300 to 350.
        QTRY_COMPARE(map()->horizontalScrollBar()->value(), 350);
        xdotool({QStringLiteral("mouseup"), released});
        QTRY_VERIFY(!mapGrabbed());
        // The button still held pans no more.
        xdotoolAt(start - QPoint(120, 30), {});
        // Lets go of the other button too, so none stays pressed on the X server for the next
        // test.
        xdotool({QStringLiteral("mouseup"), released == first ? second : first});
        QTRY_VERIFY(!QGuiApplication::overrideCursor());
        // Had the held button gone on panning, the last move would have led to (420, 230): 300 +
        // 120 and 200 + 30.
        QCOMPARE(scrollPositions(), QPoint(350, 200));
    }

    void dragWithARealPointer()
    {
        m_window->NavigatorClick(20);
        map()->horizontalScrollBar()->setValue(300);
        map()->verticalScrollBar()->setValue(200);
        const QImage picture = sheetPicture(20);
        // Waits until the starting position is really on the screen, so that the picture found at
        // the end is the work of the drag.
        QTRY_COMPARE(findInSheet(picture, screenOfMap()), QPoint(300, 200));
        const QPoint start = map()->viewport()->mapToGlobal(QPoint(300, 200));
        xdotool({QStringLiteral("mousemove"), QString::number(start.x()), QString::number(start.y()),
                 QStringLiteral("mousedown"), QStringLiteral("1")});
        QTRY_VERIFY(mapGrabbed());
        xdotool(
            {QStringLiteral("mousemove"), QString::number(start.x() - 100), QString::number(start.y() - 40)});
        QTRY_COMPARE(map()->horizontalScrollBar()->value(), 400);
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        QTRY_VERIFY(!mapGrabbed());
        // 100 to the left and 40 up from (300, 200) gives (400, 240), this time read from the
        // pixels and not from the scroll bars.
        QTRY_COMPARE(findInSheet(picture, screenOfMap()), QPoint(400, 240));
    }
};

int main(int argc, char *argv[])
{
    // The desktop's resolution, as a desktop sets it: Xft.dpi in the resources of the test's own X
    // server, before Qt reads them. The connection stays open: a server that loses its last client
    // starts afresh, without them.
    Display *display = nullptr;
    if (const QByteArray dpi = qgetenv("CITYMAP_XFT_DPI"); !dpi.isEmpty()) {
        if ((display = XOpenDisplay(nullptr))) {
            const QByteArray resources = "Xft.dpi:\t" + dpi + "\n";
            XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8,
                            PropModeReplace, reinterpret_cast<const unsigned char *>(resources.constData()),
                            int(resources.size()));
            XSync(display, False);
        }
    }
    if (!DisplayChoice().prepare())
        return 1;
    CitymapApplication app(argc, argv);
    AddCursors();
    tst_Screen test;
    QTEST_SET_MAIN_SOURCE_PATH
    const int result = QTest::qExec(&test, argc, argv);
    if (display)
        XCloseDisplay(display);
    return result;
}
#include "tst_screen_x11.moc"
