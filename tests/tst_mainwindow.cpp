#include "Main.h"
#include "citymaptest.h"
#include "dbgrid.h"
#include "maplink.h"
#include "memorytable.h"
#include "panel.h"

#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

/// The window's frame: its layout at two resolutions, the start state, the error display, the focus
/// rule for pages brought forward by code, and the page control's frame.
class tst_MainWindow : public QObject
{
    Q_OBJECT

private:
    TfMain::Startup startup(int pixelsPerInch = 120) const
    {
        TfMain::Startup s;
        s.pixelsPerInch = pixelsPerInch;
        s.placementFile = m_config.filePath(QStringLiteral("citymap.INI"));
        return s;
    }
    template <class T> static T *child(const TfMain &w, const char *name)
    {
        T *found = w.findChild<T *>(QString::fromLatin1(name));
        Q_ASSERT(found);
        return found;
    }

    QTemporaryDir m_config;

private slots:
    void startState()
    {
        TfMain w(startup());
        QCOMPARE(w.windowTitle(), QStringLiteral("Карта города Примерска"));
        QCOMPARE(w.objectName(), QStringLiteral("fMain"));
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
        QCOMPARE(grid->currentIndex().row(), 0);
        QCOMPARE(grid->currentIndex().data().toString(), QStringLiteral("1 Мая пл."));
        QCOMPARE(w.streets()->fieldAsInteger(QStringLiteral("UniKey")), 1);

        QVERIFY(child<Panel>(w, "pStreet")->caption().isEmpty());
        QVERIFY(w.currentPictureFile().isEmpty());
        QCOMPARE(w.linkList()->Count(), 0);
        QCOMPARE(w.picturesDir(), QCoreApplication::applicationDirPath() + QStringLiteral("/Pictures"));
    }

    void layout_data()
    {
        QTest::addColumn<int>("pixelsPerInch");
        QTest::newRow("120 per inch") << 120;
        QTest::newRow("96 per inch") << 96;
        QTest::newRow("144 per inch") << 144;
    }
    void layout()
    {
        QFETCH(int, pixelsPerInch);
        TfMain w(startup(pixelsPerInch));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const LayoutScale &scale = w.layoutScale();
        QCOMPARE(w.font().pixelSize(), LayoutScale::mulDiv(13, pixelsPerInch, 120));
        QCOMPARE(scale.textHeight(), QFontMetrics(w.font()).height());
        const auto units = [&](int v) {
            return scale.textHeight() == 16 ? v : LayoutScale::mulDiv(v, scale.textHeight(), 16);
        };

        QCOMPARE(child<QWidget>(w, "Label1")->geometry().topLeft(), QPoint(units(8), units(12)));
        QCOMPARE(child<QWidget>(w, "eSearch")->geometry(),
                 QRect(QPoint(units(128), units(8)), QPoint(units(128 + 153) - 1, units(8 + 24) - 1)));
        QCOMPARE(child<QWidget>(w, "pSearch")->height(), units(41));
        QCOMPARE(child<QWidget>(w, "pButtons")->width(), units(105));
        QCOMPARE(child<QWidget>(w, "pStreet")->height(), units(33));
        QCOMPARE(child<Panel>(w, "Panel3")->borderWidth(), units(6));
        QCOMPARE(child<Panel>(w, "Panel2")->borderWidth(), units(6));
        // The outer size never scales.
        QCOMPARE(w.frameGeometry().size(), QSize(657, 525));
    }

    void titleFromExecutable_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/usr/bin/citymap" << "citymap";
        QTest::newRow("windows name") << "C:/Program Files/CityMap.exe" << "Citymap";
        QTest::newRow("cut at the first dot") << "/opt/Map.Viewer.bin" << "Map";
        QTest::newRow("upper case") << "/bin/CITYMAP" << "Citymap";
        QTest::newRow("empty") << "" << "";
    }
    void titleFromExecutable()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(CitymapApplication::titleFromExecutable(path), title);
    }

    void fullStop_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ends in a letter") << "Не могу открыть файл /p/07.jpg" << "Не могу открыть файл /p/07.jpg.";
        QTest::newRow("ends in a digit") << "JPEG error #53" << "JPEG error #53.";
        QTest::newRow("ends in a quotation mark") << "Неправильная буква \"Г\"" << "Неправильная буква \"Г\"";
        QTest::newRow("ends in a full stop") << "Готово." << "Готово.";
        QTest::newRow("ends in a blank") << "a " << "a ";
        QTest::newRow("ends in a slash") << "a/" << "a/.";
        QTest::newRow("empty") << "" << "";
    }
    void fullStop()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(CitymapApplication::withFullStop(message), shown);
    }

    void errorDisplay()
    {
        TfMain w(startup());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.setPicturesDir(QStringLiteral("/nonexistent"));
        MessageBoxAnswer answer;
        CitymapApplication::guarded([&] { w.NavigatorClick(7); });
        QVERIFY(answer.box().seen);
        QCOMPARE(answer.box().title, QCoreApplication::applicationName());
        QCOMPARE(answer.box().text, QStringLiteral("Не могу открыть файл /nonexistent/07.jpg."));
        QCOMPARE(answer.box().icon, QMessageBox::Critical);
        QCOMPARE(answer.box().buttons.size(), 1);
        // The program goes on: the handler's earlier step stays done.
        QCOMPARE(child<QTabWidget>(w, "PageControl1")->currentWidget()->objectName(), QStringLiteral("tsMap"));
        QVERIFY(w.isVisible());
    }

    void errorInFormCreate()
    {
        TfMain::Startup s = startup();
        s.streetLines = QStringList{QStringLiteral("1;Первая ул."), QStringLiteral("2;Вторая ул."),
                                    QStringLiteral("3x;Третья ул."), QStringLiteral("4;Четвёртая ул.")};
        s.linkLines = QStringList{QStringLiteral("1;1;А;1")};
        MessageBoxAnswer answer;
        TfMain w(s);
        QVERIFY(answer.box().seen);
        QCOMPARE(answer.box().text, QStringLiteral("'3x' - неверное целое значение для поля 'UniKey'"));
        QCOMPARE(w.streets()->recordCount(), 2);
        QCOMPARE(w.streets()->fieldAsString(QStringLiteral("StreetName")), QStringLiteral("Первая ул."));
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
        search->deselect();
        pages->tabBar()->setFocus();
        QTRY_VERIFY(pages->tabBar()->hasFocus());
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
        QTRY_VERIFY(search->hasFocus());
        w.ShowStreet(0);
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("tsMap"));
        QVERIFY(search->hasFocus());

        // Focus on the page that goes out of view moves to the new page's first control.
        typeText(search, QStringLiteral("м"));
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("tsGrid"));
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        w.ShowStreet(0);
        QVERIFY(!grid->hasFocus());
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
        const QRect pane =
            QRect(pages->currentWidget()->mapTo(pages, QPoint(0, 0)), pages->currentWidget()->size())
                .adjusted(-2, -2, 2, 2);
        QVERIFY(QRect(QPoint(0, 0), image.size()).contains(pane));
        const QRgb mid = pages->palette().color(QPalette::Mid).rgb();
        const QRgb light = pages->palette().color(QPalette::Light).rgb();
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
