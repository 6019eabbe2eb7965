/*
 * Checks the main window by building a real TfMain and reading back its child widgets, which are
 * looked up by object name. The window tests take a Startup made on a temporary folder that is
 * replaced between runs, so nothing placed by one test reaches the next. Expected geometry is
 * derived from the search panel inwards, and pixels are read only for the page control's frame.
 * Failures are provoked on purpose: a MessageBoxAnswer is set up first, the failing step runs, and
 * the recorded box is then compared. The title, file name and full stop rules are tested as plain
 * functions, without a window.
 */
#include "citymaptest.h"
#include "dbgrid.h"
#include "errordisplay.h"
#include "filenames.h"
#include "gazetteer.h"
#include "imagewidget.h"
#include "mapcaption.h"
#include "maplink.h"
#include "mapscrollbox.h"
#include "memorytable.h"
#include "nativetree.h"
#include "panel.h"
#include "tfmain.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

/// The window's frame: its layout at two resolutions, the start state, the error display, the focus
/// rule for pages brought forward by code, and the page control's frame.
class tst_MainWindow : public QObject
{
    Q_OBJECT

private:
    // Needs m_config, so it may be called only between init() and cleanup(). The default of 120
    // per inch is the resolution at which the layout's lengths apply unscaled (factor 16/16).
    TfMain::Startup startup(int pixelsPerInch = 120) const { return testStartup(*m_config, pixelsPerInch); }
    // The lookup matches the object name and the type together, so one widget can be fetched as
    // its own class or as a plain QWidget, as the layout test does with Panel3. The object names
    // are therefore part of what these tests rely on.
    template <class T> static T *child(const TfMain &w, const char *name)
    {
        T *found = w.findChild<T *>(QString::fromLatin1(name));
        Q_ASSERT(found);
        return found;
    }

    std::unique_ptr<QTemporaryDir> m_config; // each test function's own placement folder

private slots:
    // Qt Test calls this before each data row as well as before each plain test function, so the
    // rows of one table do not share a folder either. Windows are locals of the test functions and
    // are gone before cleanup() deletes the folder.
    void init() { m_config = std::make_unique<QTemporaryDir>(); }
    void cleanup() { m_config.reset(); }

    void startState()
    {
        TfMain w(startup());
        // The expected title depends on which gazetteer the program was built with: the sample
        // city has a fixed one, any other build takes its caption from MapCaption, read up to its
        // terminating zero.
        QCOMPARE(w.windowTitle(), SampleLines::BuiltIn ? QStringLiteral("Карта города Примерска")
                                                       : QString::fromUtf16(MapCaption));
        QCOMPARE(w.objectName(), QStringLiteral("fMain"));
        // The window is not shown in this test, so these are the position and size it was
        // constructed with, before a window manager can move it.
        QCOMPARE(w.frameGeometry().topLeft(), QPoint(212, 124));
        QCOMPARE(w.frameGeometry().size(), QSize(657, 525));

        auto *pages = child<QTabWidget>(w, "PageControl1");
        QCOMPARE(pages->count(), 2);
        QCOMPARE(pages->tabText(0), QStringLiteral("Список улиц"));
        QCOMPARE(pages->tabText(1), QStringLiteral("Просмотр карты"));
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("tsGrid"));
        QCOMPARE(child<QLabel>(w, "Label1")->text(), QStringLiteral("Название улицы"));
        QVERIFY(child<QLineEdit>(w, "eSearch")->text().isEmpty());

        auto *grid = child<DBGrid>(w, "DBGrid1");
        QCOMPARE(grid->model()->rowCount(), 2226);
        QCOMPARE(grid->model()->columnCount(), 1);
        QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Название улицы"));
        // The grid's current row and the table's current record have to agree from the start: row
        // 0 shows the first street, and the table's key field reads 1 without anything having been
        // selected.
        QCOMPARE(grid->currentIndex().row(), 0);
        QCOMPARE(grid->currentIndex().data().toString(), QStringLiteral("1 Мая пл."));
        QCOMPARE(w.streets()->fieldAsInteger(StreetField::UniKey), 1);

        QVERIFY(child<Panel>(w, "pStreet")->caption().isEmpty());
        QVERIFY(w.currentPictureFile().isEmpty());
        QCOMPARE(w.linkList()->Count(), 0);
        // Until a folder is set, sheets are looked for beside the executable, here the test
        // program itself.
        QCOMPARE(w.picturesDir(), QCoreApplication::applicationDirPath() + QStringLiteral("/Pictures"));
        // The title is this test program's file name; task bars get it too.
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("tst_mainwindow"));
        QCOMPARE(w.windowIconText(), QStringLiteral("tst_mainwindow"));
    }

    void builtInGazetteer()
    {
        // Without lines of its own the window loads the gazetteer built into the program.
        TfMain::Startup s = startup();
        // Both lists have to be emptied: testStartup supplies lines, and it is empty lists that
        // make the window fall back on the built-in ones.
        s.streetLines.clear();
        s.linkLines.clear();
        TfMain w(s);
        QCOMPARE(child<DBGrid>(w, "DBGrid1")->model()->rowCount(), Gazetteer::builtinStreetLines().size());
        QCOMPARE(w.links()->recordCount(), Gazetteer::builtinLinkLines().size());
        // The fixed count belongs to the sample gazetteer; for any other built-in one only the
        // comparison with its own line count holds.
        if (SampleLines::BuiltIn)
            QCOMPARE(w.streets()->recordCount(), 2226);
    }

    void layout_data()
    {
        // The layout table's units worked out for each resolution: lengths times 16/16, 13/16 and
        // 19/16, rounded, with the edges of a control scaled (not its width).
        QTest::addColumn<int>("pixelsPerInch");
        QTest::addColumn<int>("textHeight");
        QTest::addColumn<int>("searchHeight");
        QTest::addColumn<QRect>("label");
        QTest::addColumn<QRect>("search");
        QTest::addColumn<int>("buttonsWidth");
        QTest::addColumn<int>("streetHeight");
        QTest::addColumn<int>("border");
        // The street caption's font, 17 high at 120 per inch, keeps the window font's proportion of
        // text height to height: 17 * 16 / 13 at 120 per inch, scaled by the resolution.
        QTest::addColumn<int>("captionTextHeight");
        // The factor is 16/16 here, so these are the base values for the other rows. The last
        // column is 17 * 16 / 13 = 20.9, rounded to 21.
        QTest::newRow("120 per inch")
            << 120 << 16 << 41 << QRect(8, 12, 112, 16) << QRect(128, 8, 153, 24) << 105 << 33 << 6 << 21;
        // Scaling edges rather than sizes shows in the search box: its top 8 becomes 6.5, rounded
        // to 7, and its bottom 32 becomes 26, so it is 19 high, where scaling the height 24 by
        // 13/16 would give 19.5 and round to 20.
        QTest::newRow("96 per inch") << 96 << 13 << 33 << QRect(7, 10, 91, 13) << QRect(104, 7, 124, 19) << 85
                                     << 27 << 5 << 17;
        // The same effect at 19/16: the search box runs from 9.5, rounded to 10, to 38 and is 28
        // high, not the 29 that 24 * 19/16 = 28.5 would round to. The border of 6 becomes 7.125,
        // thus 7.
        QTest::newRow("144 per inch")
            << 144 << 19 << 49 << QRect(10, 14, 133, 19) << QRect(152, 10, 182, 28) << 125 << 39 << 7 << 25;
    }
    void layout()
    {
        QFETCH(int, pixelsPerInch);
        QFETCH(int, textHeight);
        QFETCH(int, searchHeight);
        QFETCH(QRect, label);
        QFETCH(QRect, search);
        QFETCH(int, buttonsWidth);
        QFETCH(int, streetHeight);
        QFETCH(int, border);
        QFETCH(int, captionTextHeight);
        TfMain w(startup(pixelsPerInch));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The scale follows the layout's own font, whichever font stands in for it; the stand-in comes
        // as close to that text height as its whole pixel sizes allow.
        QCOMPARE(LayoutScale(pixelsPerInch).textHeight(), textHeight);
        // One pixel of tolerance is needed because a font may have no size of the wanted height;
        // Liberation Sans at 96 per inch gives 12 where the layout asks for 13.
        QVERIFY2(qAbs(QFontMetrics(w.font()).height() - textHeight) <= 1,
                 qPrintable(QString::number(QFontMetrics(w.font()).height())));
        const int caption = QFontMetrics(child<QWidget>(w, "pStreet")->font()).height();
        QVERIFY2(qAbs(caption - captionTextHeight) <= 1, qPrintable(QString::number(caption)));

        QCOMPARE(child<QWidget>(w, "Label1")->geometry(), label);
        QCOMPARE(child<QWidget>(w, "eSearch")->geometry(), search);
        QCOMPARE(child<QWidget>(w, "pSearch")->height(), searchHeight);
        // The page control begins exactly where the search panel ends, so any change of the
        // panel's height moves everything below it.
        QCOMPARE(child<QWidget>(w, "PageControl1")->y(), searchHeight);
        QCOMPARE(child<Panel>(w, "Panel3")->borderWidth(), border);
        QCOMPARE(child<Panel>(w, "Panel2")->borderWidth(), border);
        // The outer size never scales.
        QCOMPARE(w.frameGeometry().size(), QSize(657, 525));

        // Each control starts right inside its parent's bevels and border: one pixel of bevel, and the
        // border before a lowered inner bevel.
        auto *tsGrid = child<QWidget>(w, "tsGrid");
        auto *panel3 = child<QWidget>(w, "Panel3");
        QCOMPARE(panel3->geometry(), tsGrid->rect());
        // With the border of 6 at 120 per inch the inset is 7 on each side, which leaves the grid
        // 14 pixels narrower and lower than Panel3.
        const int inset = border + 1;
        QCOMPARE(child<QWidget>(w, "DBGrid1")->geometry(),
                 panel3->rect().adjusted(inset, inset, -inset, -inset));

        auto *pages = child<QTabWidget>(w, "PageControl1");
        // The page control's stack lays out only the page in front, so the map page has to be
        // brought forward before its size and its children's geometry are read.
        pages->setCurrentIndex(1);
        auto *tsMap = child<QWidget>(w, "tsMap");
        const QSize map = tsMap->size();
        QCOMPARE(child<QWidget>(w, "pButtons")->geometry(), QRect(0, 0, buttonsWidth, map.height()));
        // The button strip's scroll box loses one pixel of bevel on each side: 105 wide outside is
        // 103 inside.
        QCOMPARE(child<QWidget>(w, "sbButtons")->geometry(), QRect(1, 1, buttonsWidth - 2, map.height() - 2));
        auto *panel1 = child<QWidget>(w, "Panel1");
        QCOMPARE(panel1->geometry(), QRect(buttonsWidth, 0, map.width() - buttonsWidth, map.height()));
        QCOMPARE(child<QWidget>(w, "pStreet")->geometry(), QRect(1, 1, panel1->width() - 2, streetHeight));
        auto *panel2 = child<QWidget>(w, "Panel2");
        QCOMPARE(panel2->geometry(),
                 QRect(1, 1 + streetHeight, panel1->width() - 2, panel1->height() - 2 - streetHeight));
        QCOMPARE(child<QWidget>(w, "ScrollBox1")->geometry(),
                 panel2->rect().adjusted(inset, inset, -inset, -inset));
        // The visible area: what is left after the strip, the panels' bevels, the caption, the border
        // and the scroll box's own two-pixel sunken frame.
        const QSize visible = child<MapScrollBox>(w, "ScrollBox1")->visibleArea();
        // At 120 per inch the width lost is 105 + 2 + 14 + 4 = 125 and the height lost is 2 + 33 +
        // 14 + 4 = 53. The size is compared as a whole, so a scroll bar or an extra frame line
        // taking room would fail here.
        QCOMPARE(visible, QSize(map.width() - buttonsWidth - 2 - 2 * inset - 4,
                                map.height() - 2 - streetHeight - 2 * inset - 4));
    }

    void standInFontTakesTheTextHeight_data()
    {
        QTest::addColumn<int>("pixelsPerInch");
        QTest::addColumn<int>("textHeight"); // of Liberation Sans as sized
        QTest::newRow("120 per inch") << 120 << 16;
        // No size of Liberation Sans is 13 high: 11 pixels give 12, 12 give 14; the smaller fits.
        QTest::newRow("96 per inch") << 96 << 12;
        QTest::newRow("144 per inch") << 144 << 19;
    }
    void standInFontTakesTheTextHeight()
    {
        QFETCH(int, pixelsPerInch);
        QFETCH(int, textHeight);
        const QFont font = LayoutScale(pixelsPerInch).windowFont();
        // QFontInfo tells which font the system really uses for the request. The heights in the
        // table are measured on this one family, so with any other the test is skipped rather than
        // failed.
        if (QFontInfo(font).family() != QLatin1String("Liberation Sans"))
            QSKIP("Liberation Sans does not stand in here");
        QCOMPARE(QFontMetrics(font).height(), textHeight);
    }

    // The window borrows the application's font while it builds its search box; the application's
    // own font, which dialogs and menus use, is the same afterwards.
    void applicationFontLeftAsItWas()
    {
        const QFont original = QGuiApplication::font();
        // The application font is shared by the whole process. The guard puts it back even when a
        // failing comparison returns early, so later tests do not inherit the 23 pixel font.
        const auto restore = qScopeGuard([&] { QGuiApplication::setFont(original); });
        QFont before = original;
        before.setPixelSize(23);
        QGuiApplication::setFont(before);
        TfMain w(startup(96));
        QCOMPARE(QGuiApplication::font(), before);
        // The search box must end up with the window's layout font; together with the next check
        // this shows that the 23 pixel font set above reached neither of them.
        QCOMPARE(child<QWidget>(w, "eSearch")->font(), w.font());
        QVERIFY(w.font().pixelSize() != 23);
    }

    // The rows fix the rule: take the part after the last slash, cut it at its first dot, keep the
    // first letter as it is and make the rest lower case. So "CityMap.exe" gives "Citymap", while
    // "cityMap" gives "citymap" because its first letter is not raised.
    void titleFromExecutable_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/usr/bin/citymap"
                               << "citymap";
        QTest::newRow("windows name") << "C:/Program Files/CityMap.exe"
                                      << "Citymap";
        QTest::newRow("cut at the first dot") << "/opt/Map.Viewer.bin"
                                              << "Map";
        QTest::newRow("upper case") << "/bin/CITYMAP"
                                    << "Citymap";
        QTest::newRow("first letter small") << "/bin/cityMap"
                                            << "citymap";
        QTest::newRow("Cyrillic") << "/home/Пример/КАРТА.exe"
                                  << "Карта";
        // The folder must be stripped before the cut at the dot; the other way round, the dot in
        // "v1.2" would end the name inside the folder part.
        QTest::newRow("folder with a dot") << "/opt/v1.2/Gorod.Karta"
                                           << "Gorod";
        QTest::newRow("empty") << ""
                               << "";
    }
    void titleFromExecutable()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(CitymapApplication::titleFromExecutable(path), title);
    }

    void decodeFileName_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ASCII") << QByteArray("/opt/citymap") << QStringLiteral("/opt/citymap");
        QTest::newRow("UTF-8") << QByteArray("/home/\xd0\x9a\xd0\xb0\xd1\x80\xd1\x82\xd0\xb0")
                               << QStringLiteral("/home/Карта");
        // These bytes cannot be UTF-8: 0xCF opens a two-byte sequence, but 0xF0 is not a
        // continuation byte. The name is then read as Windows-1251.
        QTest::newRow("Windows-1251")
            << QByteArray("/tmp/\xcf\xf0\xe8\xec\xe5\xf0") << QStringLiteral("/tmp/Пример");
        // A lone 0xD0 opens a sequence that never ends, so the name does not count as UTF-8 and
        // the byte becomes the Cyrillic capital letter it stands for in Windows-1251, not a
        // replacement character.
        QTest::newRow("UTF-8 cut short") << QByteArray("/a/\xd0") << QStringLiteral("/a/Р");
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void decodeFileName()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(FileNames::decodeFileName(bytes), text);
    }

    void picturesBesideAFolderNamedInWindows1251()
    {
        // "Пример" in Windows-1251 bytes, as an archive made on Windows unpacks it.
        QTemporaryDir root;
        // The folder's name is appended as raw bytes, since a QString passed through encodeName
        // would come out in the file system encoding instead. For the same reason the folders and
        // the sheet below are made with system calls.
        const QByteArray folder = QFile::encodeName(root.path()) + "/\xcf\xf0\xe8\xec\xe5\xf0";
        // Declared after root, so it runs before root's own destructor: the byte-named folder is
        // removed by its exact bytes first, and QTemporaryDir is left with nothing whose name it
        // would have to convert.
        const auto removeFolder = qScopeGuard([&folder] { removeNativeTree(folder); });
        QVERIFY(QDir().mkpath(root.path()));
        QCOMPARE(::mkdir(folder.constData(), 0755), 0);
        QCOMPARE(::mkdir((folder + "/Pictures").constData(), 0755), 0);
        QFile sheet(QStringLiteral(CITYMAP_TEST_DATA "/quadrants-61x45.jpg"));
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        const QByteArray jpeg = sheet.readAll();
        const int fd = ::open((folder + "/Pictures/07.jpg").constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, jpeg.constData(), size_t(jpeg.size())), ssize_t(jpeg.size()));
        ::close(fd);

        TfMain w(startup());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The folder goes in as bytes. The window has to keep two forms of it: the bytes to open
        // files with, and the decoded text that picturesDir() and messages show.
        w.setPicturesBeside(folder);
        const QString shown = root.path() + QStringLiteral("/Пример/Pictures");
        QCOMPARE(w.picturesDir(), shown);
        w.NavigatorClick(7);
        QCOMPARE(w.currentPictureFile(), shown + QStringLiteral("/07.jpg"));
        // The size proves that the sheet was really loaded: the decoded path compared above does
        // not exist on disk, where the folder has its Windows-1251 name, so opening by the shown
        // text would fail.
        QCOMPARE(child<ImageWidget>(w, "Image1")->size(), QSize(61, 45));

        // A sheet that is not there is named as the user reads the folder's name.
        MessageBoxAnswer answer;
        // Only 07.jpg was written into the folder, so sheet 8 fails to open, and guarded() turns
        // the handler's failure into the message box.
        ErrorDisplay::guarded([&] { w.NavigatorClick(8); });
        QVERIFY(answer.box().seen);
        QCOMPARE(answer.box().text,
                 QStringLiteral("Не могу открыть файл ") + shown + QStringLiteral("/08.jpg."));
    }

    void qtTextsInRussian()
    {
        // The search box's own context menu, opened with the right button.
        TfMain w(startup());
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto *search = child<QLineEdit>(w, "eSearch");
        // The click is sent to the native window, not to the line edit, because Qt's widget window
        // is what turns a right click into a context menu event; a click delivered straight to the
        // widget would send mouse events alone. Hence the position is mapped to window
        // coordinates.
        QTest::mouseClick(w.windowHandle(), Qt::RightButton, {}, search->mapTo(&w, QPoint(10, 10)));
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QStringList texts;
        // Action texts carry a shortcut after a tab and an ampersand before the access key; both
        // are dropped, so that "&Copy\tCtrl+C" would read "Copy" and only the translation is
        // compared.
        for (QAction *action : menu->actions())
            if (!action->isSeparator())
                texts << action->text().section(u'\t', 0, 0).remove(u'&');
        // Closed before the comparison, since a failing QCOMPARE returns at once and would leave
        // the popup open for the next test.
        menu->close();
        QCOMPARE(texts, (QStringList{QStringLiteral("Отменить действие"),
                                     QStringLiteral("Повторить действие"), QStringLiteral("Вырезать"),
                                     QStringLiteral("Копировать"), QStringLiteral("Вставить"),
                                     QStringLiteral("Удалить"), QStringLiteral("Выделить всё")}));
    }

    // The rows agree with an order by character code: the blank (0x20), the quotation mark (0x22)
    // and the full stop (0x2E) get nothing added, while the slash (0x2F), digits and letters,
    // which all lie above the full stop, get one. An empty message stays empty.
    void fullStop_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ends in a letter") << "Не могу открыть файл /p/07.jpg"
                                          << "Не могу открыть файл /p/07.jpg.";
        QTest::newRow("ends in a digit") << "JPEG error #53"
                                         << "JPEG error #53.";
        QTest::newRow("ends in a quotation mark") << "Неправильная буква \"Г\""
                                                  << "Неправильная буква \"Г\"";
        QTest::newRow("ends in a full stop") << "Готово."
                                             << "Готово.";
        QTest::newRow("ends in a blank") << "a "
                                         << "a ";
        QTest::newRow("ends in a slash") << "a/"
                                         << "a/.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void fullStop()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorDisplay::withFullStop(message), shown);
    }

    void errorDisplay()
    {
        TfMain w(startup());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.setPicturesDir(QStringLiteral("/nonexistent"));
        // Has to exist before the failing call, so that it is in place when the box opens; what
        // the box showed is read from it afterwards.
        MessageBoxAnswer answer;
        ErrorDisplay::guarded([&] { w.NavigatorClick(7); });
        QVERIFY(answer.box().seen);
        QCOMPARE(answer.box().title, QCoreApplication::applicationName());
        QCOMPARE(answer.box().text, QStringLiteral("Не могу открыть файл /nonexistent/07.jpg."));
        QCOMPARE(answer.box().icon, QMessageBox::Critical);
        QCOMPARE(answer.box().buttons.size(), 1);
        // The program goes on: the handler's earlier step stays done.
        QCOMPARE(child<QTabWidget>(w, "PageControl1")->currentWidget()->objectName(),
                 QStringLiteral("tsMap"));
        QVERIFY(w.isVisible());
    }

    void errorInFormCreate()
    {
        TfMain::Startup s = startup();
        // The third key does not convert to an integer. Two sound lines come before it and one
        // after it, which shows both what is kept and where loading stops.
        s.streetLines = QStringList{QStringLiteral("1;Первая ул."), QStringLiteral("2;Вторая ул."),
                                    QStringLiteral("3x;Третья ул."), QStringLiteral("4;Четвёртая ул.")};
        s.linkLines = QStringList{QStringLiteral("1;1;А;1")};
        // Set up before the window, because the error arises while TfMain is being constructed. No
        // guarded() is needed around it: the constructor reports the error itself and still yields
        // a usable window.
        MessageBoxAnswer answer;
        TfMain w(s);
        QVERIFY(answer.box().seen);
        // The message ends in a quotation mark, so it is shown without an added full stop.
        QCOMPARE(answer.box().text, QStringLiteral("'3x' - неверное целое значение для поля 'UniKey'"));
        // The records before the bad line stay, and the fourth line is never reached. The current
        // record is the first one, not the last one loaded.
        QCOMPARE(w.streets()->recordCount(), 2);
        QCOMPARE(w.streets()->fieldAsString(StreetField::StreetName), QStringLiteral("Первая ул."));
        // The steps after the failing one did not run: no links were loaded.
        QCOMPARE(w.links()->recordCount(), 0);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(child<DBGrid>(w, "DBGrid1")->model()->rowCount(), 2);
    }

    void enteringTheSearchBoxByKeyboardSelectsItsText()
    {
        TfMain w(startup());
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto *search = child<QLineEdit>(w, "eSearch");
        auto *pages = child<QTabWidget>(w, "PageControl1");
        search->setText(QStringLiteral("Мая"));
        // Clears any selection first, so that the one found at the end can only come from entering
        // the box.
        search->deselect();
        pages->tabBar()->setFocus();
        QTRY_VERIFY(pages->tabBar()->hasFocus());
        // The way in matters: QLineEdit selects its whole text when focus arrives by Tab or
        // Backtab, but not on a plain setFocus(). The key press also relies on the search box
        // coming directly before the tab bar in the tab order.
        QTest::keyClick(pages->tabBar(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(search->hasFocus());
        QCOMPARE(search->selectedText(), QStringLiteral("Мая"));
    }

    void focusFollowsPageOnlyFromTheOldPage()
    {
        TfMain w(startup());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto *search = child<QLineEdit>(w, "eSearch");
        auto *grid = child<DBGrid>(w, "DBGrid1");
        auto *pages = child<QTabWidget>(w, "PageControl1");

        // Focus outside the pages stays where it is.
        search->setFocus();
        // Focus changes may arrive late, so the test waits for it; otherwise the check after
        // ShowStreet could pass or fail on a focus that was never settled.
        QTRY_VERIFY(search->hasFocus());
        w.ShowStreet(0);
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("tsMap"));
        QVERIFY(search->hasFocus());

        // Focus on the page that goes out of view moves to the new page's first control.
        typeText(search, QStringLiteral("м"));
        // Typing in the search box has brought the street list back to the front, which the second
        // half needs: the grid can take focus only while its page is shown.
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("tsGrid"));
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        w.ShowStreet(0);
        QVERIFY(!grid->hasFocus());
        // A tab widget passes its focus on to its tab bar, so either of the two counts as the page
        // control having it.
        QVERIFY(pages->hasFocus() || pages->tabBar()->hasFocus());
    }

    void pageFrame_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("street list") << QStringLiteral("tsGrid");
        QTest::newRow("map") << QStringLiteral("tsMap");
    }
    void pageFrame()
    {
        // The page control draws its pane frame itself; the frame stays visible around either page.
        QFETCH(QString, page);
        TfMain w(startup());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *pages = child<QTabWidget>(w, "PageControl1");
        pages->setCurrentWidget(w.findChild<QWidget *>(page));
        const QImage image = pages->grab().toImage();
        // The page's rectangle, in the page control's coordinates, grown by the two pixels of the
        // frame on each side. QRect's right() and bottom() name the last pixel inside, so they hit
        // the outer line itself.
        const QRect pane =
            QRect(pages->currentWidget()->mapTo(pages, QPoint(0, 0)), pages->currentWidget()->size())
                .adjusted(-2, -2, 2, 2);
        // Keeps the pixel reads below within the image. They use widget coordinates as image
        // positions, which holds at a device pixel ratio of 1.
        QVERIFY(QRect(QPoint(0, 0), image.size()).contains(pane));
        const QRgb mid = pages->palette().color(QPalette::Mid).rgb();
        const QRgb light = pages->palette().color(QPalette::Light).rgb();
        // The probes sit in the middle of the left, right and bottom sides, away from the corners
        // where the lines meet. Each side must show the Mid colour outside and the Light colour
        // one pixel further in.
        const int y = pane.center().y();
        const int x = pane.center().x();
        QCOMPARE(image.pixel(pane.left(), y), mid);
        QCOMPARE(image.pixel(pane.left() + 1, y), light);
        QCOMPARE(image.pixel(pane.right(), y), mid);
        QCOMPARE(image.pixel(pane.right() - 1, y), light);
        QCOMPARE(image.pixel(x, pane.bottom()), mid);
        QCOMPARE(image.pixel(x, pane.bottom() - 1), light);
    }
};

CITYMAP_TEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
