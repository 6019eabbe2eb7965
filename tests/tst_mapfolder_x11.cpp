#include "cp1251.h"
#include "filebytes.h"
#include "jpegwriter.h"
#include "openednames.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Last: Xlib's macros clash with Qt's names.
#include "programwindow.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace {

/// Every file under `root`, relative to it, with its SHA-256.
QMap<QString, QByteArray> filesUnder(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path),
                     QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex());
    }
    return files;
}

/// Runs `program` with `arguments`; its output when it fails, else the empty text.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(-1))
        return program + QStringLiteral(" did not finish");
    const QString output = QString::fromLocal8Bit(process.readAll());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return output.isEmpty() ? program + QStringLiteral(" failed") : output;
    return QString();
}

/// The viewer of the tree built on the map "Лесное", started with a configuration of its own and its
/// window focused, with the sheets it opens watched with inotify; killed at the end if it still runs.
class RunningViewer
{
public:
    static bool canRun()
    {
        return x11Display() && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
    }
    RunningViewer(const QString &tree, const QString &map)
        : m_watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        const QByteArray pictures = QFile::encodeName(map + QStringLiteral("/Pictures"));
        if (!m_config.isValid() || m_watch < 0 ||
            ::inotify_add_watch(m_watch, pictures.constData(), IN_OPEN) < 0)
            return;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_process.setProcessEnvironment(environment);
        m_process.start(tree + QStringLiteral("/bin/citymap"), QStringList());
        m_id = ProgramWindow::waitForWindow(QStringLiteral("^Карта Лесного$"));
        if (!m_id.isEmpty())
            ProgramWindow::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_id});
    }
    ~RunningViewer()
    {
        m_process.kill();
        m_process.waitForFinished();
        if (m_watch >= 0)
            ::close(m_watch);
    }
    bool started() const { return !m_id.isEmpty(); }
    int watch() const { return m_watch; }
    /// Asks the window to close; whether the program then ends with status 0.
    bool closes()
    {
        ProgramWindow::askToClose(m_id);
        return m_process.waitForFinished(20000) && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == 0;
    }

private:
    QTemporaryDir m_config;
    int m_watch;
    QProcess m_process;
    QString m_id;
};

} // namespace

/// The program built on a map folder of one's own (CITYMAP_MAP) in a build tree of its own: three streets
/// on sheets 2, 31 and 101, one of them in column 5, and a caption. The build shows the map's sheets and
/// writes nothing into the folder; its check passes; the viewer opens each street's cell, and its menu's
/// last item is sheet 101; the sheets stay byte for byte what the user made through an edit, a rebuild
/// and two installs; nothing installed names the sample city; a line file citymap-check rejects stops
/// the build with its finding, before the viewer is built on it.
class tst_MapFolder : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_map;
    QString m_tree;
    QMap<QString, QByteArray> m_mapFiles;

    QString build() const
    {
        return run(QStringLiteral(CITYMAP_CMAKE), {QStringLiteral("--build"), m_tree, QStringLiteral("-j4")});
    }
    QString install(const QString &prefix) const
    {
        return run(QStringLiteral(CITYMAP_CMAKE),
                   {QStringLiteral("--install"), m_tree, QStringLiteral("--prefix"), prefix});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_map = m_root.filePath(QStringLiteral("Лесной"));
        m_tree = m_root.filePath(QStringLiteral("build"));
        QVERIFY(QDir().mkpath(m_map + QStringLiteral("/Pictures")));
        QVERIFY(
            writeFile(m_map + QStringLiteral("/streets.txt"),
                      *Cp1251::encode(QStringLiteral("1;Лесная ул.\r\n2;Речная ул.\r\n3;Полевая ул.\r\n"))));
        QVERIFY(writeFile(m_map + QStringLiteral("/links.txt"),
                          *Cp1251::encode(QStringLiteral("1;2;А;1\r\n2;31;Б;5\r\n3;101;В;3\r\n"))));
        QVERIFY(
            writeFile(m_map + QStringLiteral("/caption.txt"), QStringLiteral("Карта Лесного\n").toUtf8()));
        // Five columns of 410 from x 75 and three rows of 370 from y 50 fit in 2200 x 1200.
        QImage sheet(2200, 1200, QImage::Format_RGB32);
        for (const char *name : {"02.jpg", "31.jpg", "101.jpg"}) {
            sheet.fill(QColor(qHash(QByteArray(name)) | 0xff000000));
            QVERIFY(writeFile(m_map + QStringLiteral("/Pictures/") + QLatin1String(name),
                              JpegWriter().write(sheet)));
        }
        m_mapFiles = filesUnder(m_map);
        QCOMPARE(m_mapFiles.size(), 6);

        const QString configured =
            run(QStringLiteral(CITYMAP_CMAKE),
                {QStringLiteral("-S"), QStringLiteral(CITYMAP_SOURCE_DIR), QStringLiteral("-B"), m_tree,
                 QStringLiteral("-G"), QStringLiteral("Ninja"), QStringLiteral("-DBUILD_TESTING=OFF"),
                 QStringLiteral("-DCITYMAP_BENCH=OFF"), QStringLiteral("-DCITYMAP_MAP=") + m_map});
        QVERIFY2(configured.isEmpty(), qPrintable(configured));
        const QString built = build();
        QVERIFY2(built.isEmpty(), qPrintable(built));
    }

    void buildShowsTheMapsOwnSheets()
    {
        const QFileInfo pictures(m_tree + QStringLiteral("/bin/Pictures"));
        QVERIFY(pictures.isSymLink());
        QCOMPARE(pictures.canonicalFilePath(),
                 QFileInfo(m_map + QStringLiteral("/Pictures")).canonicalFilePath());
        QCOMPARE(filesUnder(m_map), m_mapFiles);
        // No sample sheet is drawn anywhere in the tree.
        QVERIFY(!QFile::exists(m_tree + QStringLiteral("/tools/drawn-sheets.sha256")));
    }

    void checkPasses()
    {
        QProcess check;
        check.start(m_tree + QStringLiteral("/bin/citymap-check"),
                    {QStringLiteral("--pictures"), m_tree + QStringLiteral("/bin/Pictures")});
        QVERIFY(check.waitForFinished(60000));
        const QStringList out =
            QString::fromUtf8(check.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(check.exitCode() == 0, qPrintable(out.join(u'\n')));
        QCOMPARE(out.first(), QStringLiteral("streets: 3"));
        QVERIFY(out.contains(QStringLiteral("sheets linked: 3, numbered 2 to 101")));
        QVERIFY(out.contains(QStringLiteral("columns: 1 to 5")));
        QCOMPARE(out.last(), QStringLiteral("violations: 0"));
    }

    void captionNamesTheMap()
    {
        const QString entry = QString::fromUtf8(readFile(m_tree + QStringLiteral("/data/citymap.desktop")));
        QVERIFY2(entry.contains(QStringLiteral("\nName=Карта Лесного\n")), qPrintable(entry));
    }

    void viewerOpensEachStreetsCell()
    {
        if (!RunningViewer::canRun())
            QSKIP("needs an X server and xdotool");
        RunningViewer viewer(m_tree, m_map);
        QVERIFY(viewer.started());
        // Enter opens the current street's first cell; Down goes on to the next street.
        QStringList seen;
        const QStringList sheets{QStringLiteral("02.jpg"), QStringLiteral("31.jpg"),
                                 QStringLiteral("101.jpg")};
        for (const QString &sheet : sheets) {
            if (sheet != sheets.front())
                ProgramWindow::xdotool({QStringLiteral("key"), QStringLiteral("Down")});
            ProgramWindow::xdotool({QStringLiteral("key"), QStringLiteral("Return")});
            QTRY_VERIFY2((seen += openedNames(viewer.watch())).contains(sheet), qPrintable(seen.join(u',')));
        }
        QVERIFY(viewer.closes());
    }

    void menuEndsAtTheHighestLinkedSheet()
    {
        if (!RunningViewer::canRun())
            QSKIP("needs an X server and xdotool");
        RunningViewer viewer(m_tree, m_map);
        QVERIFY(viewer.started());
        // F10 opens "Навигация" on its blank item; End goes to the last sheet, 101, which Enter opens.
        ProgramWindow::xdotool({QStringLiteral("key"), QStringLiteral("F10")});
        ProgramWindow::xdotool({QStringLiteral("key"), QStringLiteral("End")});
        ProgramWindow::xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QStringList seen;
        QTRY_VERIFY2((seen += openedNames(viewer.watch())).contains(QStringLiteral("101.jpg")),
                     qPrintable(seen.join(u',')));
        QVERIFY(viewer.closes());
    }

    void sheetsSurviveAnEditARebuildAndTwoInstalls()
    {
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        const QString installed = prefix.filePath(QStringLiteral("share/citymap/Pictures"));
        QString failed = install(prefix.path());
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QCOMPARE(
            QDir(installed).entryList(QDir::Files, QDir::Name),
            (QStringList{QStringLiteral("02.jpg"), QStringLiteral("101.jpg"), QStringLiteral("31.jpg")}));
        // The user's own sheet in the prefix, and a sheet they changed there, stay as they are.
        QVERIFY(writeFile(installed + QStringLiteral("/05.jpg"), "the user's own"));
        QVERIFY(writeFile(installed + QStringLiteral("/31.jpg"), "the user's change"));

        // An edit of the map's lines and a rebuild.
        QVERIFY(
            writeFile(m_map + QStringLiteral("/streets.txt"),
                      *Cp1251::encode(QStringLiteral("1;Лесная ул.\r\n2;Речная наб.\r\n3;Полевая ул.\r\n"))));
        m_mapFiles = filesUnder(m_map);
        failed = build();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QCOMPARE(filesUnder(m_map), m_mapFiles);

        QProcess second;
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(QStringLiteral(CITYMAP_CMAKE),
                     {QStringLiteral("--install"), m_tree, QStringLiteral("--prefix"), prefix.path()});
        QVERIFY(second.waitForFinished(-1));
        const QString log = QString::fromLocal8Bit(second.readAll());
        QVERIFY2(second.exitCode() == 0, qPrintable(log));
        QCOMPARE(log.count(QStringLiteral("Left alone")), 1);
        QVERIFY2(log.contains(QStringLiteral("Left alone 1 file(s) in ") + installed +
                              QStringLiteral(" that no install of citymap made: 31.jpg")),
                 qPrintable(log));
        QCOMPARE(readFile(installed + QStringLiteral("/05.jpg")), QByteArray("the user's own"));
        QCOMPARE(readFile(installed + QStringLiteral("/31.jpg")), QByteArray("the user's change"));
        for (const char *name : {"02.jpg", "101.jpg"})
            QCOMPARE(readFile(installed + u'/' + QLatin1String(name)),
                     readFile(m_map + QStringLiteral("/Pictures/") + QLatin1String(name)));
        QCOMPARE(filesUnder(m_map), m_mapFiles);
    }

    void installHoldsNothingOfTheSampleCity()
    {
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        const QString failed = install(prefix.path());
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        // The sample city's name as text, in UTF-8, in UTF-16 (Qt's string literals) and in Windows-1251
        // (the line files), in every file, the compressed manual pages and changelog read as they unpack.
        const QString name = QStringLiteral("Примерск");
        const QList<QByteArray> forms{
            name.toUtf8(), QByteArray(reinterpret_cast<const char *>(name.utf16()), name.size() * 2),
            *Cp1251::encode(name), QByteArrayLiteral("Primersk")};
        int files = 0;
        QDirIterator it(prefix.path(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QByteArray bytes = readFile(path);
            if (path.endsWith(QStringLiteral(".gz"))) {
                QProcess gzip;
                gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
                QVERIFY(gzip.waitForFinished(-1) && gzip.exitCode() == 0);
                bytes = gzip.readAllStandardOutput();
            }
            for (const QByteArray &form : forms)
                QVERIFY2(!bytes.contains(form), qPrintable(path));
            ++files;
        }
        // The executables, the sheets, the desktop entry, icons, AppStream file, manuals, licence, changelog.
        QVERIFY2(files > 10, qPrintable(QString::number(files)));
    }

    void buildStopsAtALineFileTheCheckRejects_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("finding"); // after the map folder's path
        QTest::newRow("a link that does not convert")
            << "links.txt" << *Cp1251::encode(QStringLiteral("1;2;А;1\r\n2;три;Б;5\r\n3;101;В;3\r\n"))
            << "/links.txt:2: PictNum \"три\" is not a number";
        QTest::newRow("UTF-8 street lines")
            << "streets.txt" << QStringLiteral("1;Лесная ул.\n2;Речная ул.\n3;Полевая ул.\n").toUtf8()
            << "/streets.txt: UTF-8 text, not Windows-1251";
        QTest::newRow("no street lines") << "streets.txt" << QByteArray() << "/streets.txt: no streets";
    }

    void buildStopsAtALineFileTheCheckRejects()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, finding);
        const QString path = m_map + u'/' + file;
        const QByteArray sound = readFile(path);
        const auto restore = qScopeGuard([&] { writeFile(path, sound); });
        const QString viewer = m_tree + QStringLiteral("/bin/citymap");
        const QDateTime viewerBuilt = QFileInfo(viewer).lastModified();
        QVERIFY(writeFile(path, bytes));

        const QString log = build();
        QVERIFY2(log.contains(m_map + finding), qPrintable(log));
        QVERIFY2(log.simplified().contains(QStringLiteral("does not pass citymap-check")), qPrintable(log));
        QCOMPARE(QFileInfo(viewer).lastModified(), viewerBuilt);

        QVERIFY(writeFile(path, sound));
        const QString again = build();
        QVERIFY2(again.isEmpty(), qPrintable(again));
    }
};

QTEST_MAIN(tst_MapFolder)
#include "tst_mapfolder_x11.moc"
