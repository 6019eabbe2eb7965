#include "fullfilesystem.h"
#include "placementfixture.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "programwindow.h"

#include <X11/Xatom.h>

/// The program's placement file as a user meets it: its name, the screen's scale, a full disk. The
/// program runs on its own under Xvfb (1280 × 1024, no window manager) and is closed as a window
/// manager's close button closes it.
class tst_ProgramPlacement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void namedAfterTheExecutable_data();
    void namedAfterTheExecutable();
    void changedScaleRestoresStateOnly();
    void fullDiskShowsErrorAndKeepsTheFile();
    void closesRightAfterAMoveAndAResize();
    void waylandSessionWithAnXDisplayRunsOnX();
    void noDisplaySaysSo();
    // Last: it leaves a window manager running on the server.
    void underAWindowManager_data();
    void underAWindowManager();

private:
    /// How long a window may take to show or move on a loaded machine before the test fails, in ms.
    static constexpr int LateWindow = 60000;
    /// Where the client area of window `id` is on the screen, as the X server says.
    static QRect clientGeometry(const QString &id)
    {
        QProcess xwininfo;
        xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        xwininfo.waitForFinished();
        QHash<QString, int> values;
        for (const QString &line : QString::fromUtf8(xwininfo.readAllStandardOutput()).split(u'\n'))
            values.insert(line.section(u':', 0, 0).trimmed(), line.section(u':', 1).trimmed().toInt());
        return QRect(values.value(QStringLiteral("Absolute upper-left X"), -1),
                     values.value(QStringLiteral("Absolute upper-left Y"), -1),
                     values.value(QStringLiteral("Width")), values.value(QStringLiteral("Height")));
    }
    /// The client area inside the outer frame `frame` with the frame's `margins`.
    static QRect client(const QRect &frame, const QMargins &margins) { return frame.marginsRemoved(margins); }
    /// The frame's margins around window `id` once a window manager framed it, else null.
    static QMargins frameMargins(const QString &id)
    {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"),
                    {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")});
        xprop.waitForFinished();
        const QStringList numbers =
            QString::fromUtf8(xprop.readAllStandardOutput()).section(u'=', 1).split(u',', Qt::SkipEmptyParts);
        if (numbers.size() != 4)
            return QMargins();
        // _NET_FRAME_EXTENTS: left, right, top, bottom.
        return QMargins(numbers[0].trimmed().toInt(), numbers[2].trimmed().toInt(),
                        numbers[1].trimmed().toInt(), numbers[3].trimmed().toInt());
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_windowManager;
    ProgramWindow m_program;
};

void tst_ProgramPlacement::initTestCase()
{
    if (!x11Display())
        QSKIP("needs an X server");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is needed");
    QVERIFY(QFile::exists(QStringLiteral(CITYMAP_PROGRAM)));
}

void tst_ProgramPlacement::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_ProgramPlacement::cleanup()
{
    m_program.kill();
}

void tst_ProgramPlacement::cleanupTestCase()
{
    if (m_windowManager.state() != QProcess::NotRunning) {
        m_windowManager.terminate();
        m_windowManager.waitForFinished(-1);
    }
}

void tst_ProgramPlacement::namedAfterTheExecutable_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("iniFile");

    QTest::newRow("citymap") << "citymap"
                             << "citymap.INI";
    QTest::newRow("a copy with an extension") << "CityMap.Viewer"
                                              << "CityMap.INI";
}

void tst_ProgramPlacement::namedAfterTheExecutable()
{
    QFETCH(QString, executable);
    QFETCH(QString, iniFile);

    const QString program = m_dir->filePath(executable);
    QVERIFY(QFile::copy(QStringLiteral(CITYMAP_PROGRAM), program));
    QVERIFY(QDir().mkdir(m_dir->filePath(QStringLiteral("config"))));
    const QString config = m_dir->filePath(QStringLiteral("config"));

    const QString id = m_program.start(program, config, "1");
    QVERIFY(!id.isEmpty());
    ProgramWindow::askToClose(id);
    m_program.waitForExit();
    QCOMPARE(QDir(config).entryList(QDir::Files), QStringList{iniFile});
    QVERIFY(readFile(QDir(config).filePath(iniFile)).startsWith("[TfMain]\r\nFormVersion=0\r\n"));
}

void tst_ProgramPlacement::changedScaleRestoresStateOnly()
{
    const QString config = m_dir->path();
    const QString iniFile = m_dir->filePath(QStringLiteral("citymap.INI"));

    // Placed at 100 %.
    QString id = m_program.start(QStringLiteral(CITYMAP_PROGRAM), config, "1");
    QVERIFY(!id.isEmpty());
    ProgramWindow::xdotool({QStringLiteral("windowmove"), id, QStringLiteral("300"), QStringLiteral("200")});
    ProgramWindow::xdotool({QStringLiteral("windowsize"), id, QStringLiteral("700"), QStringLiteral("560")});
    QTRY_COMPARE_WITH_TIMEOUT(ProgramWindow::geometryOf(id), QRect(300, 200, 700, 560), LateWindow);
    ProgramWindow::askToClose(id);
    m_program.waitForExit();
    QByteArray text = readFile(iniFile);
    QVERIFY2(text.contains("\r\nPixelsPerInch=96\r\n"), text.constData());
    QVERIFY2(text.contains("\r\nNormPos(1280x1024)=300,200,1000,760\r\n"), text.constData());

    // At 200 % the frame is not restored: the window opens where it opens without a placement, twice
    // as large in the screen's pixels, 1314 × 1050, which is shrunk to the 1280 × 1024 screen.
    id = m_program.start(QStringLiteral(CITYMAP_PROGRAM), config, "2");
    QVERIFY(!id.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(ProgramWindow::geometryOf(id), QRect(0, 0, 1280, 1024), LateWindow);
    ProgramWindow::xdotool({QStringLiteral("windowmove"), id, QStringLiteral("100"), QStringLiteral("60")});
    QTRY_COMPARE_WITH_TIMEOUT(ProgramWindow::geometryOf(id), QRect(100, 60, 1280, 1024), LateWindow);
    ProgramWindow::askToClose(id);
    m_program.waitForExit();
    // The screen keeps its size in device pixels, and so do the positions.
    text = readFile(iniFile);
    QVERIFY2(text.contains("\r\nPixelsPerInch=192\r\n"), text.constData());
    QVERIFY2(text.contains("\r\nNormPos(1280x1024)=100,60,1380,1084\r\n"), text.constData());
    QVERIFY2(!text.contains("(640x512)"), text.constData());

    // At 200 % again the frame is restored.
    id = m_program.start(QStringLiteral(CITYMAP_PROGRAM), config, "2");
    QVERIFY(!id.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(ProgramWindow::geometryOf(id), QRect(100, 60, 1280, 1024), LateWindow);
    ProgramWindow::askToClose(id);
    m_program.waitForExit();

    // Back at 100 %: the state only again.
    id = m_program.start(QStringLiteral(CITYMAP_PROGRAM), config, "1");
    QVERIFY(!id.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(ProgramWindow::geometryOf(id), QRect(212, 124, 657, 525), LateWindow);
    ProgramWindow::askToClose(id);
    m_program.waitForExit();
}

void tst_ProgramPlacement::fullDiskShowsErrorAndKeepsTheFile()
{
    FullFileSystem disk;
    if (const QString why = disk.mount(64); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString iniFile = disk.filePath(QStringLiteral("citymap.INI"));
    const QByteArray old = "[Other]\r\nkeep=this\r\n[TfMain]\r\nShowCmd=1\r\nPixelsPerInch=96\r\n"
                           "NormPos=300,200,1000,760\r\n";
    writeFile(iniFile, old);
    QVERIFY(disk.fill(0));

    const QString id = m_program.start(QStringLiteral(CITYMAP_PROGRAM), disk.path(), "1");
    QVERIFY(!id.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(ProgramWindow::geometryOf(id), QRect(300, 200, 700, 560), LateWindow);
    ProgramWindow::askToClose(id);
    // The error box, captioned with the application title, holds the program until it is answered.
    const QString box = ProgramWindow::waitForWindow(QStringLiteral("^Citymap$"));
    QVERIFY2(!box.isEmpty(), "no error box");
    QVERIFY(m_program.running());
    QCOMPARE(readFile(iniFile), old);
    ProgramWindow::askToClose(box);
    m_program.waitForExit();
    QCOMPARE(readFile(iniFile), old);
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files, QDir::Name),
             QStringList({QStringLiteral("citymap.INI"), QStringLiteral("filler")}));
}

void tst_ProgramPlacement::closesRightAfterAMoveAndAResize()
{
    // Often enough to catch a close that is lost now and then.
    for (int run = 0; run < 8; ++run) {
        const QString id = m_program.start(QStringLiteral(CITYMAP_PROGRAM), m_dir->path());
        QVERIFY(!id.isEmpty());
        ProgramWindow::xdotool(
            {QStringLiteral("windowmove"), id, QString::number(300 + run), QStringLiteral("200")});
        ProgramWindow::xdotool(
            {QStringLiteral("windowsize"), id, QStringLiteral("700"), QStringLiteral("600")});
        ProgramWindow::askToClose(id);
        m_program.waitForExit();
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(readFile(m_dir->filePath(QStringLiteral("citymap.INI"))).contains("\r\nVisible=0\r\n"),
                 qPrintable(QStringLiteral("run %1").arg(run)));
    }
}

void tst_ProgramPlacement::waylandSessionWithAnXDisplayRunsOnX()
{
    // A Wayland desktop with XWayland: the program takes the X display, where the keyboard layout and
    // the window's place work. Were it to take the Wayland socket, which leads nowhere here, it would
    // show no window on this X server.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->path());
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir->path());
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-no-such-socket"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QVERIFY(environment.contains(QStringLiteral("DISPLAY")));
    const QString id = m_program.startIn(QStringLiteral(CITYMAP_PROGRAM), environment);
    QVERIFY2(!id.isEmpty(), m_program.process().readAllStandardError().constData());
    ProgramWindow::askToClose(id);
    m_program.waitForExit();
}

void tst_ProgramPlacement::noDisplaySaysSo()
{
    // Started where there is no desktop at all (over ssh, say).
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->path());
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    QProcess &process = m_program.process();
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(CITYMAP_PROGRAM), QStringList());
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY(process.exitCode() != 0);
    QCOMPARE(
        process.readAllStandardError(),
        QByteArray("citymap: no display to show the window on: DISPLAY and WAYLAND_DISPLAY are not set\n"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());
}

void tst_ProgramPlacement::underAWindowManager_data()
{
    QTest::addColumn<QByteArray>("dpi"); // the desktop's Xft.dpi
    QTest::newRow("96 per inch") << QByteArray("96");
    QTest::newRow("120 per inch") << QByteArray("120");
    QTest::newRow("144 per inch") << QByteArray("144");
    QTest::newRow("192 per inch") << QByteArray("192");
}

void tst_ProgramPlacement::underAWindowManager()
{
    QFETCH(QByteArray, dpi);
    // The desktop's resolution, where the program reads it: the X server's resources.
    Display *display = x11Display();
    const QByteArray resources = "Xft.dpi:\t" + dpi + "\n";
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(resources.constData()), int(resources.size()));
    XSync(display, False);
    const auto noResources = qScopeGuard([display] {
        XDeleteProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER);
        XSync(display, False);
    });

    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
        QSKIP("needs openbox and xwininfo");
    if (m_windowManager.state() == QProcess::NotRunning) {
        m_windowManager.start(openbox, {QStringLiteral("--sm-disable")});
        QVERIFY(m_windowManager.waitForStarted());
    }
    const auto windowManagerRunning = [] {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        xprop.waitForFinished();
        return xprop.readAllStandardOutput().contains("window id");
    };
    QTRY_VERIFY_WITH_TIMEOUT(windowManagerRunning(), LateWindow);
    const QString iniFile = m_dir->filePath(QStringLiteral("citymap.INI"));
    const auto number = [](int n) { return QString::number(n); };

    // Started, the frame at its own first place; two title-bar drags right away, and both stick. The
    // window manager has the server's windows redirected to it before it names its check window, so it
    // frames this one, however late on a loaded machine: the bound is for a failure only.
    QString id = m_program.start(QStringLiteral(CITYMAP_PROGRAM), m_dir->path());
    QVERIFY2(!id.isEmpty(), m_program.process().readAllStandardError().constData());
    QMargins margins;
    QTRY_VERIFY2_WITH_TIMEOUT(!(margins = frameMargins(id)).isNull(), "the window manager frames no window",
                              LateWindow);
    // Without a placement file the outer frame is at 212, 124, 657 × 525, whatever the resolution.
    QRect frame(212, 124, 657, 525);
    QTRY_COMPARE_WITH_TIMEOUT(clientGeometry(id), client(frame, margins), LateWindow);
    for (const QPoint step : {QPoint(150, 90), QPoint(-80, 120)}) {
        const QPoint grip = frame.topLeft() + QPoint(200, margins.top() / 2);
        const QPoint from = client(frame, margins).topLeft();
        const bool followed = ProgramWindow::drag(
            grip, step, [&](QPoint offset) { return clientGeometry(id).topLeft() == from + offset; });
        const QRect at = clientGeometry(id);
        QVERIFY2(followed, qPrintable(QStringLiteral("dragged by %1,%2 from %3,%4; the client is at %5,%6")
                                          .arg(step.x())
                                          .arg(step.y())
                                          .arg(from.x())
                                          .arg(from.y())
                                          .arg(at.x())
                                          .arg(at.y())));
        frame.translate(step);
        QTRY_COMPARE_WITH_TIMEOUT(clientGeometry(id), client(frame, margins), LateWindow);
    }
    ProgramWindow::askToClose(id);
    m_program.waitForExit();
    QVERIFY2(readFile(iniFile).contains("\r\nPixelsPerInch=" + dpi + "\r\n"), readFile(iniFile).constData());
    QVERIFY2(readFile(iniFile).contains("\r\nNormPos(1280x1024)=282,334,939,859\r\n"),
             readFile(iniFile).constData());

    // Restored there; then resized and closed at once, often enough to catch a close that is lost now
    // and then.
    for (int run = 0; run < 12; ++run) {
        id = m_program.start(QStringLiteral(CITYMAP_PROGRAM), m_dir->path());
        QVERIFY(!id.isEmpty());
        if (run == 0)
            QTRY_COMPARE_WITH_TIMEOUT(clientGeometry(id), client(frame, margins), LateWindow);
        ProgramWindow::xdotool({QStringLiteral("windowsize"), id, number(700 - run), QStringLiteral("600")});
        ProgramWindow::askToClose(id);
        m_program.waitForExit();
        if (QTest::currentTestFailed())
            return;
    }
}

QTEST_MAIN(tst_ProgramPlacement)
#include "tst_programplacement_x11.moc"
