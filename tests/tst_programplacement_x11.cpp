#include "fullfilesystem.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xlib.h>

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

    void namedAfterTheExecutable_data();
    void namedAfterTheExecutable();
    void changedScaleRestoresStateOnly();
    void fullDiskShowsErrorAndKeepsTheFile();

private:
    Display *display() const
    {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        return x11 ? x11->display() : nullptr;
    }
    static QString xdotool(const QStringList &arguments);
    QString start(const QString &program, const QString &configHome, const QByteArray &scale = "1");
    QString waitForWindow(const QString &title) const;
    QRect geometryOf(const QString &id) const;
    void askToClose(const QString &id) const;
    void waitForExit();
    static QByteArray readAll(const QString &fileName);

    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_program;
};

void tst_ProgramPlacement::initTestCase()
{
    if (!display())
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
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished(-1);
    }
}

QString tst_ProgramPlacement::xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

/// Starts `program` with its placement file in `configHome` and Qt's scale factor `scale`; returns the
/// id of its window once it is up.
QString tst_ProgramPlacement::start(const QString &program, const QString &configHome,
                                    const QByteArray &scale)
{
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
    environment.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
    environment.remove(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"));
    m_program.setProcessEnvironment(environment);
    m_program.start(program, QStringList());
    if (!m_program.waitForStarted())
        return QString();
    return waitForWindow(QStringLiteral("^Карта города Примерска$"));
}

QString tst_ProgramPlacement::waitForWindow(const QString &title) const
{
    QString id;
    const bool found = QTest::qWaitFor(
        [&] {
            id = xdotool(
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title});
            return !id.isEmpty();
        },
        20000);
    return found ? id.section(u'\n', 0, 0) : QString();
}

QRect tst_ProgramPlacement::geometryOf(const QString &id) const
{
    QHash<QString, int> v;
    const QString shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
    for (const QString &line : shell.split(u'\n'))
        v.insert(line.section(u'=', 0, 0), line.section(u'=', 1).toInt());
    return QRect(v.value("X"), v.value("Y"), v.value("WIDTH"), v.value("HEIGHT"));
}

/// What a window manager's close button sends.
void tst_ProgramPlacement::askToClose(const QString &id) const
{
    Display *d = display();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(id.toULong());
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, event.xclient.window, False, NoEventMask, &event);
    XFlush(d);
}

void tst_ProgramPlacement::waitForExit()
{
    QVERIFY(m_program.waitForFinished(20000));
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);
}

QByteArray tst_ProgramPlacement::readAll(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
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

    const QString id = start(program, config);
    QVERIFY(!id.isEmpty());
    askToClose(id);
    waitForExit();
    QCOMPARE(QDir(config).entryList(QDir::Files), QStringList{iniFile});
    QVERIFY(readAll(QDir(config).filePath(iniFile)).startsWith("[TfMain]\r\nFormVersion=0\r\n"));
}

void tst_ProgramPlacement::changedScaleRestoresStateOnly()
{
    const QString config = m_dir->path();
    const QString iniFile = m_dir->filePath(QStringLiteral("citymap.INI"));

    // Placed at 100 %.
    QString id = start(QStringLiteral(CITYMAP_PROGRAM), config, "1");
    QVERIFY(!id.isEmpty());
    xdotool({QStringLiteral("windowmove"), id, QStringLiteral("300"), QStringLiteral("200")});
    xdotool({QStringLiteral("windowsize"), id, QStringLiteral("700"), QStringLiteral("560")});
    QTRY_COMPARE(geometryOf(id), QRect(300, 200, 700, 560));
    askToClose(id);
    waitForExit();
    QByteArray text = readAll(iniFile);
    QVERIFY2(text.contains("\r\nPixelsPerInch=96\r\n"), text.constData());
    QVERIFY2(text.contains("\r\nNormPos(1280x1024)=300,200,1000,760\r\n"), text.constData());

    // At 200 % the frame is not restored: the window opens where it opens without a placement, twice
    // as large in the screen's pixels (and not at 600, 400 as 1400 × 1120).
    id = start(QStringLiteral(CITYMAP_PROGRAM), config, "2");
    QVERIFY(!id.isEmpty());
    QTRY_COMPARE(geometryOf(id), QRect(424, 248, 1314, 1050));
    xdotool({QStringLiteral("windowmove"), id, QStringLiteral("100"), QStringLiteral("60")});
    QTRY_COMPARE(geometryOf(id), QRect(100, 60, 1314, 1050));
    askToClose(id);
    waitForExit();
    // The screen keeps its size in device pixels; positions are in the scaled pixels the window has.
    text = readAll(iniFile);
    QVERIFY2(text.contains("\r\nPixelsPerInch=192\r\n"), text.constData());
    QVERIFY2(text.contains("\r\nNormPos(1280x1024)=50,30,707,555\r\n"), text.constData());
    QVERIFY2(!text.contains("(640x512)"), text.constData());

    // At 200 % again the frame is restored.
    id = start(QStringLiteral(CITYMAP_PROGRAM), config, "2");
    QVERIFY(!id.isEmpty());
    QTRY_COMPARE(geometryOf(id), QRect(100, 60, 1314, 1050));
    askToClose(id);
    waitForExit();

    // Back at 100 %: the state only again.
    id = start(QStringLiteral(CITYMAP_PROGRAM), config, "1");
    QVERIFY(!id.isEmpty());
    QTRY_COMPARE(geometryOf(id), QRect(212, 124, 657, 525));
    askToClose(id);
    waitForExit();
}

void tst_ProgramPlacement::fullDiskShowsErrorAndKeepsTheFile()
{
    FullFileSystem disk;
    if (const QString why = disk.mount(64); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString iniFile = disk.filePath(QStringLiteral("citymap.INI"));
    const QByteArray old = "[Other]\r\nkeep=this\r\n[TfMain]\r\nShowCmd=1\r\nPixelsPerInch=96\r\n"
                           "NormPos=300,200,1000,760\r\n";
    {
        QFile file(iniFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(old), old.size());
    }
    QVERIFY(disk.fill(0));

    const QString id = start(QStringLiteral(CITYMAP_PROGRAM), disk.path());
    QVERIFY(!id.isEmpty());
    QTRY_COMPARE(geometryOf(id), QRect(300, 200, 700, 560));
    askToClose(id);
    // The error box, captioned with the application title, holds the program until it is answered.
    const QString box = waitForWindow(QStringLiteral("^Citymap$"));
    QVERIFY2(!box.isEmpty(), "no error box");
    QCOMPARE(m_program.state(), QProcess::Running);
    QCOMPARE(readAll(iniFile), old);
    askToClose(box);
    waitForExit();
    QCOMPARE(readAll(iniFile), old);
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files, QDir::Name),
             QStringList({QStringLiteral("citymap.INI"), QStringLiteral("filler")}));
}

QTEST_MAIN(tst_ProgramPlacement)
#include "tst_programplacement_x11.moc"
