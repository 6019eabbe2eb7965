#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#ifdef CITYMAP_HAVE_XTEST
#include <X11/extensions/XTest.h>
#endif

/// The installed-style program as a user meets it on an X desktop: started, moved, closed and started
/// again, with the keyboard layouts of a Russian user.
class tst_Program : public QObject
{
    Q_OBJECT

private:
    Display *display() const
    {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        return x11 ? x11->display() : nullptr;
    }
    int lockedGroup() const
    {
        XkbStateRec state;
        return XkbGetState(display(), XkbUseCoreKbd, &state) == Success ? state.locked_group : -1;
    }
    /// The layouts the server's keymap was made from, as setxkbmap reports them.
    static QString layouts()
    {
        QProcess process;
        process.start(QStringLiteral("setxkbmap"), {QStringLiteral("-query")});
        process.waitForFinished();
        for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n'))
            if (line.startsWith(QStringLiteral("layout:")))
                return line.mid(7).trimmed();
        return QString();
    }
    static QString xdotool(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral("xdotool"), arguments);
        process.waitForFinished();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    /// Starts the program and waits for its window; returns the window's id.
    QString start()
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_program.setProcessEnvironment(environment);
        m_program.start(QStringLiteral(CITYMAP_PROGRAM), QStringList());
        if (!m_program.waitForStarted())
            return QString();
        QString id;
        const bool found = QTest::qWaitFor([&] {
            id = xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Карта города Примерска$")});
            return !id.isEmpty();
        }, 20000);
        return found ? id.section(u'\n', 0, 0) : QString();
    }
    QRect geometryOf(const QString &id) const
    {
        QHash<QString, int> v;
        for (const QString &line : xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id}).split(u'\n'))
            v.insert(line.section(u'=', 0, 0), line.section(u'=', 1).toInt());
        return QRect(v.value("X"), v.value("Y"), v.value("WIDTH"), v.value("HEIGHT"));
    }
    /// Asks the window to close, as a window manager's close button does.
    void close(const QString &id)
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
        QVERIFY(m_program.waitForFinished(20000));
        QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_program.exitCode(), 0);
    }

    QTemporaryDir m_config;
    QProcess m_program;

private slots:
    void initTestCase()
    {
        if (!display())
            QSKIP("needs an X server");
        for (const char *tool : {"xdotool", "setxkbmap"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP("xdotool and setxkbmap are needed");
        QVERIFY(QFile::exists(QStringLiteral(CITYMAP_PROGRAM)));
    }

    void switchesToRussianAndStaysThere()
    {
        QCOMPARE(QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us,ru")}), 0);
        XkbLockGroup(display(), XkbUseCoreKbd, 0);
        XSync(display(), False);
        QCOMPARE(lockedGroup(), 0);
        const QString id = start();
        QVERIFY(!id.isEmpty());
        QTRY_COMPARE(lockedGroup(), 1);
        close(id);
        // This test keeps its own connection open, so the server keeps its state after the program ends.
        QCOMPARE(lockedGroup(), 1);
        QCOMPARE(QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us")}), 0);
    }

    void remembersItsPlace()
    {
        QFile::remove(m_config.filePath(QStringLiteral("citymap.INI")));
        QString id = start();
        QVERIFY(!id.isEmpty());
        QCOMPARE(geometryOf(id), QRect(212, 124, 657, 525));
        xdotool({QStringLiteral("windowmove"), id, QStringLiteral("300"), QStringLiteral("200")});
        xdotool({QStringLiteral("windowsize"), id, QStringLiteral("700"), QStringLiteral("560")});
        QTRY_COMPARE(geometryOf(id), QRect(300, 200, 700, 560));
        close(id);

        QSettings ini(m_config.filePath(QStringLiteral("citymap.INI")), QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("TfMain/NormPos")).toStringList().join(u','), QStringLiteral("300,200,1000,760"));
        QCOMPARE(ini.value(QStringLiteral("TfMain/Visible")).toString(), QStringLiteral("0"));

        id = start();
        QVERIFY(!id.isEmpty());
        QTRY_COMPARE(geometryOf(id), QRect(300, 200, 700, 560));
        close(id);
    }
    // A keymap with no Russian layout gets one, so the search box takes Cyrillic at once; the keymap and
    // the chosen layout stay after the program has ended.
    void addsRussianLayoutAndKeepsIt()
    {
#ifndef CITYMAP_ADDS_LAYOUT
        QSKIP("built without libxkbfile: a missing Russian layout is not added");
#elif !defined(CITYMAP_HAVE_XTEST)
        QSKIP("built without the XTest library");
#else
        int event = 0;
        int error = 0;
        int major = 0;
        int minor = 0;
        if (!XTestQueryExtension(display(), &event, &error, &major, &minor))
            QSKIP("the X server has no XTest");
        QCOMPARE(
            QProcess::execute(QStringLiteral("setxkbmap"),
                              {QStringLiteral("-layout"), QStringLiteral("us"), QStringLiteral("-variant"),
                               QString(), QStringLiteral("-option"), QString()}),
            0);
        XkbLockGroup(display(), XkbUseCoreKbd, 0);
        XSync(display(), False);
        const QString id = start();
        QVERIFY(!id.isEmpty());
        QTRY_COMPARE(lockedGroup(), 1);
        QCOMPARE(layouts(), QStringLiteral("us,ru"));

        // The window takes the focus once it is mapped, and the search box has it within the window. The
        // keys Q, W, E (keycodes 24 to 26) go in as the keyboard sends them; the box's text is then copied
        // for this test to read.
        QTRY_COMPARE(
            (xdotool({QStringLiteral("windowfocus"), id}), xdotool({QStringLiteral("getwindowfocus")})), id);
        for (const unsigned keycode : {24u, 25u, 26u}) {
            XTestFakeKeyEvent(display(), keycode, True, CurrentTime);
            XTestFakeKeyEvent(display(), keycode, False, CurrentTime);
        }
        XSync(display(), False);
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("йцу"));

        close(id);
        QCOMPARE(lockedGroup(), 1);
        QCOMPARE(layouts(), QStringLiteral("us,ru"));
        QCOMPARE(
            QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us")}),
            0);
#endif
    }
};

QTEST_MAIN(tst_Program)
#include "tst_program_x11.moc"
