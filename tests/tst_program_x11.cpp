#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "nativetree.h"
#include "openednames.h"
#include "programwindow.h"

#include <X11/XKBlib.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

/// The installed-style program as a user meets it on an X desktop: started, moved, closed and started
/// again, with the keyboard layouts of a Russian user.
class tst_Program : public QObject
{
    Q_OBJECT

private:
    int lockedGroup() const
    {
        XkbStateRec state;
        return XkbGetState(x11Display(), XkbUseCoreKbd, &state) == Success ? state.locked_group : -1;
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
    static QString xdotool(const QStringList &arguments) { return ProgramWindow::xdotool(arguments); }
    /// Starts the program and waits for its window; returns the window's id.
    QString start(const QString &program = QStringLiteral(CITYMAP_PROGRAM))
    {
        return m_program.start(program, m_config.path());
    }
    /// Closes the window as a window manager's close button does, and waits for the program to end.
    void close(const QString &id)
    {
        ProgramWindow::askToClose(id);
        m_program.waitForExit();
    }

    /// Copies a file to a path given as bytes, keeping its permission bits.
    static bool copyTo(const QString &from, const QByteArray &to)
    {
        QFile source(from);
        if (!source.open(QIODevice::ReadOnly))
            return false;
        const QByteArray data = source.readAll();
        const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, data.constData(), size_t(data.size())) == ssize_t(data.size());
        return ::close(fd) == 0 && written;
    }
    QTemporaryDir m_config;
    ProgramWindow m_program;

private slots:
    void initTestCase()
    {
        if (!x11Display())
            QSKIP("needs an X server");
        for (const char *tool : {"xdotool", "setxkbmap"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP("xdotool and setxkbmap are needed");
        QVERIFY(QFile::exists(QStringLiteral(CITYMAP_PROGRAM)));
    }

    void switchesToRussianAndBack()
    {
        QCOMPARE(QProcess::execute(QStringLiteral("setxkbmap"),
                                   {QStringLiteral("-layout"), QStringLiteral("us,ru")}),
                 0);
        XkbLockGroup(x11Display(), XkbUseCoreKbd, 0);
        XSync(x11Display(), False);
        QCOMPARE(lockedGroup(), 0);
        const QString id = start();
        QVERIFY(!id.isEmpty());
        QTRY_COMPARE(lockedGroup(), 1);
        close(id);
        // This test keeps its own connection open, so the server keeps its state after the program ends:
        // the user's group, which the program gave back.
        QCOMPARE(lockedGroup(), 0);
        QCOMPARE(
            QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us")}),
            0);
    }

    void copyUnderAnotherNameInAWindowsNamedFolder()
    {
        // An archive made on Windows unpacks its folder "Пример" as Windows-1251 bytes; the copy of the
        // program in it is called Gorod.Karta and started through a link of another name.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QByteArray folder = QFile::encodeName(root.path()) + "/\xcf\xf0\xe8\xec\xe5\xf0";
        const auto removeFolder = qScopeGuard([&folder] { removeNativeTree(folder); });
        QCOMPARE(::mkdir(folder.constData(), 0755), 0);
        QCOMPARE(::mkdir((folder + "/Pictures").constData(), 0755), 0);
        QVERIFY(copyTo(QStringLiteral(CITYMAP_PROGRAM), folder + "/Gorod.Karta"));
        const QString sheets =
            QFileInfo(QStringLiteral(CITYMAP_PROGRAM)).absolutePath() + QStringLiteral("/Pictures");
        // Street 1, the first at start, lies on sheet 10.
        QVERIFY(copyTo(sheets + QStringLiteral("/10.jpg"), folder + "/Pictures/10.jpg"));
        const QString link = root.filePath(QStringLiteral("start-me"));
        QCOMPARE(::symlink((folder + "/Gorod.Karta").constData(), QFile::encodeName(link).constData()), 0);

        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
        QVERIFY(::inotify_add_watch(watch, (folder + "/Pictures").constData(), IN_OPEN) >= 0);

        const QString id = start(link);
        QVERIFY(!id.isEmpty());
        // Task bars show the title too.
        const QString iconName = QString::fromUtf8([&] {
            QProcess xprop;
            xprop.start(QStringLiteral("xprop"),
                        {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_ICON_NAME")});
            xprop.waitForFinished();
            return xprop.readAllStandardOutput();
        }());
        QVERIFY2(iconName.contains(QStringLiteral("= \"Gorod\"")), qPrintable(iconName));

        // Enter in the search box opens the first street: its sheet is read from the folder beside the
        // program, under the folder's own bytes.
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QStringList opened;
        QTRY_VERIFY2((opened += openedNames(watch)).contains(QStringLiteral("10.jpg")),
                     qPrintable(opened.join(u',')));
        QVERIFY(ProgramWindow::shownWindow(QStringLiteral("^Gorod$")).isEmpty());

        // Without the sheet the error box comes up, captioned with the copy's own title.
        QCOMPARE(::unlink((folder + "/Pictures/10.jpg").constData()), 0);
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QString box;
        QTRY_VERIFY((box = ProgramWindow::shownWindow(QStringLiteral("^Gorod$"))).size() > 0);
        ProgramWindow::askToClose(box);
        QTRY_VERIFY(ProgramWindow::shownWindow(QStringLiteral("^Gorod$")).isEmpty());
        close(id);
    }

    void remembersItsPlace()
    {
        QFile::remove(m_config.filePath(QStringLiteral("citymap.INI")));
        QString id = start();
        QVERIFY(!id.isEmpty());
        QCOMPARE(ProgramWindow::geometryOf(id), QRect(212, 124, 657, 525));
        xdotool({QStringLiteral("windowmove"), id, QStringLiteral("300"), QStringLiteral("200")});
        xdotool({QStringLiteral("windowsize"), id, QStringLiteral("700"), QStringLiteral("560")});
        QTRY_COMPARE(ProgramWindow::geometryOf(id), QRect(300, 200, 700, 560));
        close(id);

        QSettings ini(m_config.filePath(QStringLiteral("citymap.INI")), QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("TfMain/NormPos")).toStringList().join(u','),
                 QStringLiteral("300,200,1000,760"));
        QCOMPARE(ini.value(QStringLiteral("TfMain/Visible")).toString(), QStringLiteral("0"));

        id = start();
        QVERIFY(!id.isEmpty());
        QTRY_COMPARE(ProgramWindow::geometryOf(id), QRect(300, 200, 700, 560));
        close(id);
    }
    // A keymap with no Russian layout gets one, so the search box takes Cyrillic at once; once the
    // program has ended the keymap and the chosen layout are the user's again.
    void addsRussianLayoutWhileRunning()
    {
#ifndef CITYMAP_ADDS_LAYOUT
        QSKIP("built without libxkbfile: a missing Russian layout is not added");
#elif !defined(CITYMAP_HAVE_XTEST)
        QSKIP("built without the XTest library");
#else
        if (!hasXTest(x11Display()))
            QSKIP("the X server has no XTest");
        QCOMPARE(
            QProcess::execute(QStringLiteral("setxkbmap"),
                              {QStringLiteral("-layout"), QStringLiteral("us"), QStringLiteral("-variant"),
                               QString(), QStringLiteral("-option"), QString()}),
            0);
        XkbLockGroup(x11Display(), XkbUseCoreKbd, 0);
        XSync(x11Display(), False);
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
            XTestFakeKeyEvent(x11Display(), keycode, True, CurrentTime);
            XTestFakeKeyEvent(x11Display(), keycode, False, CurrentTime);
        }
        XSync(x11Display(), False);
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("йцу"));

        close(id);
        QCOMPARE(lockedGroup(), 0);
        QCOMPARE(layouts(), QStringLiteral("us"));
        QCOMPARE(
            QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us")}),
            0);
#endif
    }
};

QTEST_MAIN(tst_Program)
#include "tst_program_x11.moc"
