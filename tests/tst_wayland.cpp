#include "addcursors.h"
#include "citymapapplication.h"
#include "displaychoice.h"
#include "gazetteer.h"
#include "jpegwriter.h"
#include "mapcaption.h"
#include "maplink.h"
#include "mapscrollbox.h"
#include "samplelines.h"
#include "screenmetrics.h"
#include "tfmain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

#include "programwindow.h"

namespace {

// A display number no X server of this machine listens on, and a Wayland socket name nothing has.
constexpr char DeadDisplay[] = ":51234";
constexpr char DeadSocket[] = "citymap-no-such-socket";
constexpr char WestonSocket[] = "citymap-test";

// The placement X last saved, at 96 pixels per inch.
constexpr char PlacementFromX[] = "[TfMain]\r\nFormVersion=0\r\nFlags=0\r\nShowCmd=1\r\nPixelsPerInch=96\r\n"
                                  "MinMaxPos=-1,-1,-1,-1\r\nNormPos=100,80,757,605\r\nVisible=0\r\n";

/// The window as the program shows it, in a child process of this test on the Wayland compositor that
/// the environment names: it opens sheet 1, reports what it measured on its standard output, one fact a
/// line, and closes its window as the user would.
///   --wayland-window PICTURES PLACEMENT-FILE SHEET-AS-DJPEG-DECODES-IT
int waylandWindow(int argc, char *argv[])
{
    const QString pictures = QString::fromLocal8Bit(argv[2]);
    const QString placement = QString::fromLocal8Bit(argv[3]);
    const QString decoded = QString::fromLocal8Bit(argv[4]);
    DisplayChoice display;
    if (!display.prepare())
        return 2;
    CitymapApplication application(argc, argv);
    AddCursors();
    TfMain::Startup startup;
    // The sample city, whose street 2 lies on sheets 14 and 30, whatever map the build is made on.
    startup.streetLines = Gazetteer::fileLines(SampleLines::streetsFile());
    startup.linkLines = Gazetteer::fileLines(SampleLines::linksFile());
    startup.placementFile = placement;
    TfMain window(startup);
    window.setPicturesDir(pictures);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 3;
    const auto say = [](const QString &line) { std::printf("%s\n", qPrintable(line)); };
    say(QStringLiteral("platform %1").arg(QGuiApplication::platformName()));
    say(QStringLiteral("ratio %1").arg(ScreenMetrics::nativePixelRatio()));
    const qreal ratio = window.devicePixelRatio();
    say(QStringLiteral("search box %1x%2")
            .arg(qRound(window.findChild<QWidget *>(QStringLiteral("eSearch"))->width() * ratio))
            .arg(qRound(window.findChild<QWidget *>(QStringLiteral("eSearch"))->height() * ratio)));

    // Street 2 has two links; its buttons, at least 75 x 22 device pixels, in whole Qt pixels.
    window.ShowStreet(2);
    const QRect first = window.linkList()->Items(0)->Button->geometry();
    const QRect second = window.linkList()->Items(1)->Button->geometry();
    say(QStringLiteral("link buttons at %1, %2, %3 apart, at least 76 x 22: %4")
            .arg(qRound(first.x() * ratio))
            .arg(qRound(first.y() * ratio))
            .arg(qRound((second.y() - first.y() - first.height()) * ratio))
            .arg(first.width() * ratio >= 76 && first.height() * ratio >= 22 && first.width() * ratio < 150
                     ? QStringLiteral("yes")
                     : QStringLiteral("no")));

    window.NavigatorClick(1);
    const auto *box = window.findChild<MapScrollBox *>(QStringLiteral("ScrollBox1"));
    // The part of the sheet in view, in the sheet's pixels.
    const QRect view(QPoint(qRound(box->horizontalScrollBar()->value() * ratio),
                            qRound(box->verticalScrollBar()->value() * ratio)),
                     box->visibleArea() * ratio);
    const QImage expected = QImage(decoded).convertToFormat(QImage::Format_RGB32).copy(view);
    say(QStringLiteral("view in device pixels, at least 200 x 150: %1")
            .arg(view.width() >= 200 && view.height() >= 150 ? QStringLiteral("yes") : QStringLiteral("no")));

    // The screen as the compositor shows it, and in it the view, wherever the compositor put the window.
    const QString shots = QDir(pictures).filePath(QStringLiteral("shots"));
    QDir().mkpath(shots);
    const auto findView = [&](const QImage &screen) {
        constexpr int Probe = 16;
        for (int y = 0; y + expected.height() <= screen.height(); ++y) {
            for (int x = 0; x + expected.width() <= screen.width(); ++x) {
                if (screen.pixel(x, y) != expected.pixel(0, 0))
                    continue;
                bool same = true;
                for (int dy = 0; same && dy < Probe; ++dy) {
                    for (int dx = 0; same && dx < Probe; ++dx)
                        same = screen.pixel(x + dx, y + dy) == expected.pixel(dx, dy);
                }
                if (same)
                    return QPoint(x, y);
            }
        }
        return QPoint(-1, -1);
    };
    QImage screen;
    QPoint at(-1, -1);
    const bool found = QTest::qWaitFor(
        [&] {
            QProcess shooter;
            shooter.setWorkingDirectory(shots);
            shooter.start(QStringLiteral("weston-screenshooter"), QStringList());
            shooter.waitForFinished(20000);
            for (const QString &name : QDir(shots).entryList({QStringLiteral("*.png")}, QDir::Files)) {
                screen = QImage(QDir(shots).filePath(name)).convertToFormat(QImage::Format_RGB32);
                QFile::remove(QDir(shots).filePath(name));
            }
            at = screen.isNull() ? QPoint(-1, -1) : findView(screen);
            return at.x() >= 0;
        },
        20000);
    say(QStringLiteral("screen %1x%2").arg(screen.width()).arg(screen.height()));
    if (found) {
        qsizetype differing = 0;
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x)
                differing += screen.pixel(at.x() + x, at.y() + y) != expected.pixel(x, y);
        }
        say(QStringLiteral("sheet pixels differing from djpeg %1").arg(differing));
    } else {
        say(QStringLiteral("sheet not found on the screen"));
    }

    QTimer::singleShot(0, &window, &QWidget::close);
    return application.exec();
}

} // namespace

/// The program where there is Wayland: a Weston without a screen, at output scale 2, started in a
/// runtime folder of the test's own. Which window system the program takes, beside which other, and
/// the window there: sheets 1:1 in device pixels, the layout by the screen's resolution, the placement
/// file left as X saved it.
class tst_Wayland : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void choosesTheDisplay_data();
    void choosesTheDisplay();
    void windowAtScale2();

private:
    QProcessEnvironment environment(const QString &display, const QString &wayland) const;

    QTemporaryDir m_runtime;
    QTemporaryDir m_dir;
    QProcess m_weston;
};

void tst_Wayland::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty())
        QSKIP("weston is not installed");
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                       QStringLiteral("/platforms/libqwayland-generic.so")))
        QSKIP("Qt's Wayland platform plugin is not installed (qt6-wayland)");
    if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X") + QString::fromLatin1(DeadDisplay + 1)))
        QSKIP("an X server listens on the display this test takes for one that does not");
    QVERIFY(m_runtime.isValid() && m_dir.isValid());
    QVERIFY(QFile::setPermissions(m_runtime.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    auto westonEnvironment = QProcessEnvironment::systemEnvironment();
    westonEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    westonEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path());
    m_weston.setProcessEnvironment(westonEnvironment);
    m_weston.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The screenshooter is there for clients only with --debug.
    m_weston.start(QStringLiteral("weston"), {QStringLiteral("--backend=headless-backend.so"),
                                              QStringLiteral("--socket=") + QString::fromLatin1(WestonSocket),
                                              QStringLiteral("--width=1280"), QStringLiteral("--height=1024"),
                                              QStringLiteral("--scale=2"), QStringLiteral("--use-pixman"),
                                              QStringLiteral("--idle-time=0"), QStringLiteral("--no-config"),
                                              QStringLiteral("--debug")});
    QVERIFY(m_weston.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(
        DisplayChoice::compositorAnswers(WestonSocket, QFile::encodeName(m_runtime.path())), 20000);
}

void tst_Wayland::cleanupTestCase()
{
    if (m_weston.state() != QProcess::NotRunning) {
        m_weston.terminate();
        if (!m_weston.waitForFinished(20000))
            m_weston.kill();
    }
}

// "dead": a value that names nothing; "live": this test's X server or Weston; empty: not set.
QProcessEnvironment tst_Wayland::environment(const QString &display, const QString &wayland) const
{
    auto environment = QProcessEnvironment::systemEnvironment();
    const QString x = environment.value(QStringLiteral("DISPLAY"));
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path());
    if (display == QLatin1String("dead"))
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(DeadDisplay));
    else if (display == QLatin1String("live"))
        environment.insert(QStringLiteral("DISPLAY"), x);
    if (wayland == QLatin1String("dead"))
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLatin1(DeadSocket));
    else if (wayland == QLatin1String("live"))
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLatin1(WestonSocket));
    // In the sanitizer build: libwayland-client and Qt's Wayland plugin (unloaded at exit, so its frames
    // have no names to suppress) leave blocks behind that are not the program's.
    const QString leaks = environment.value(QStringLiteral("LSAN_OPTIONS"));
    environment.insert(QStringLiteral("LSAN_OPTIONS"),
                       leaks + (leaks.isEmpty() ? QString() : QStringLiteral(":")) +
                           QStringLiteral("detect_leaks=0"));
    return environment;
}

void tst_Wayland::choosesTheDisplay_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<QString>("platform");   // where the window shows; empty: nowhere
    QTest::addColumn<QByteArray>("message"); // what it says then, exiting with 1

    QTest::newRow("dead DISPLAY beside Weston") << "dead"
                                                << "live"
                                                << "wayland" << QByteArray();
    QTest::newRow("Weston alone") << ""
                                  << "live"
                                  << "wayland" << QByteArray();
    QTest::newRow("X beside Weston") << "live"
                                     << "live"
                                     << "xcb" << QByteArray();
    QTest::newRow("dead WAYLAND_DISPLAY alone")
        << ""
        << "dead"
        << ""
        << QByteArray("citymap: no display to show the window on: DISPLAY is not set, no Wayland compositor "
                      "answers at WAYLAND_DISPLAY citymap-no-such-socket\n");
    QTest::newRow("both dead") << "dead"
                               << "dead"
                               << ""
                               << QByteArray(
                                      "citymap: no display to show the window on: no X server answers at "
                                      "DISPLAY :51234, no Wayland compositor answers at WAYLAND_DISPLAY "
                                      "citymap-no-such-socket\n");
    QTest::newRow("neither") << ""
                             << ""
                             << ""
                             << QByteArray("citymap: no display to show the window on: DISPLAY and "
                                           "WAYLAND_DISPLAY are not set\n");
}

void tst_Wayland::choosesTheDisplay()
{
    QFETCH(QString, display);
    QFETCH(QString, wayland);
    QFETCH(QString, platform);
    QFETCH(QByteArray, message);

    auto env = environment(display, wayland);
    // The client's side of the protocol on its standard error: the window's title once it is made.
    env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    ProgramWindow program;
    QProcess &process = program.process();
    process.setProcessEnvironment(env);
    if (platform == QLatin1String("xcb")) {
        const QString id = program.startIn(QStringLiteral(CITYMAP_PROGRAM), env);
        QVERIFY2(!id.isEmpty(), process.readAllStandardError().constData());
        ProgramWindow::askToClose(id);
        program.waitForExit();
        QVERIFY(!process.readAllStandardError().contains("xdg_toplevel"));
        return;
    }
    process.start(QStringLiteral(CITYMAP_PROGRAM), QStringList());
    QVERIFY(process.waitForStarted());
    if (platform.isEmpty()) {
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QCOMPARE(process.readAllStandardError(), message);
        return;
    }
    QByteArray errors;
    QTRY_VERIFY_WITH_TIMEOUT(
        (errors += process.readAllStandardError()).contains("xdg_toplevel@" /* then the title: */) &&
            errors.contains(QStringLiteral("set_title(\"%1\")").arg(QString::fromUtf16(MapCaption)).toUtf8()),
        20000);
    QVERIFY(!errors.contains("Reinstalling the application"));
    // Nothing but the compositor can close a window on Wayland: windowAtScale2 closes one from inside.
    process.terminate();
    QVERIFY(process.waitForFinished(20000));
}

void tst_Wayland::windowAtScale2()
{
    if (QStandardPaths::findExecutable(QStringLiteral("djpeg")).isEmpty())
        QSKIP("djpeg is not installed (libjpeg-turbo-progs)");
    if (QStandardPaths::findExecutable(QStringLiteral("weston-screenshooter")).isEmpty())
        QSKIP("weston-screenshooter is not installed");
    QTemporaryDir pictures;
    QVERIFY(pictures.isValid());
    // A sheet no two places of which look alike, so that the view is found on the screen.
    JpegWriter writer;
    writer.size = QSize(1790, 1210);
    writer.quality = 90;
    const QByteArray jpeg = writer.write([](int x, int y, unsigned char *rgb) {
        const unsigned cell = unsigned(x / 3) * 2654435761u ^ unsigned(y / 3) * 40503u;
        rgb[0] = (cell >> 13) & 0xff;
        rgb[1] = x & 0xff;
        rgb[2] = y & 0xff;
    });
    QVERIFY(!jpeg.isEmpty());
    // Sheet 1, and sheets 14 and 30 where street 2 lies.
    for (const char *name : {"14.jpg", "30.jpg", "01.jpg"}) {
        QFile sheetFile(pictures.filePath(QString::fromLatin1(name)));
        QVERIFY(sheetFile.open(QIODevice::WriteOnly) && sheetFile.write(jpeg) == jpeg.size());
    }
    const QString sheet = pictures.filePath(QStringLiteral("01.jpg"));
    const QString decoded = pictures.filePath(QStringLiteral("01.ppm"));
    QCOMPARE(QProcess::execute(QStringLiteral("djpeg"), {QStringLiteral("-outfile"), decoded, sheet}), 0);
    const QString placement = m_dir.filePath(QStringLiteral("placement.INI"));
    QFile placementFile(placement);
    QVERIFY(placementFile.open(QIODevice::WriteOnly) && placementFile.write(PlacementFromX) > 0);
    placementFile.close();

    QProcess child;
    child.setProcessEnvironment(environment(QStringLiteral("dead"), QStringLiteral("live")));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--wayland-window"), pictures.path(), placement, decoded});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    const QStringList said =
        QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // The search box as on X at 192 per inch, at 208, 13 and 249 x 39, with its edges on whole Qt pixels
    // (of two device pixels each): from 208 to 458 and from 14 to 52.
    QCOMPARE(said, (QStringList{QStringLiteral("platform wayland"), QStringLiteral("ratio 2"),
                                QStringLiteral("search box 250x38"),
                                // 5, 5 and 1 apart on X, each up to whole Qt pixels.
                                QStringLiteral("link buttons at 6, 6, 2 apart, at least 76 x 22: yes"),
                                QStringLiteral("view in device pixels, at least 200 x 150: yes"),
                                QStringLiteral("screen 2560x2048"),
                                QStringLiteral("sheet pixels differing from djpeg 0")}));
    // Closed as the user closes it; the file keeps the place X gave it.
    QCOMPARE(child.exitCode(), 0);
    QVERIFY(placementFile.open(QIODevice::ReadOnly));
    QCOMPARE(placementFile.readAll(), QByteArray(PlacementFromX));
}

int main(int argc, char *argv[])
{
    if (argc == 5 && qstrcmp(argv[1], "--wayland-window") == 0)
        return waylandWindow(argc, argv);
    QApplication application(argc, argv);
    tst_Wayland test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wayland.moc"
