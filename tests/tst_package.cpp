/*
 * Builds the Debian package once, unpacks it into a temporary directory and checks the result from
 * several sides. initTestCase() fills the state that the other tests read: the package's path, its
 * control fields and the unpacked tree; if it fails or skips, none of them runs. Most outside
 * programs go through run(), which tells failure from empty output by a null array. The remaining
 * tests compare names, fields, ownership and files, start the unpacked check tool, and run lintian
 * where it is installed.
 */
#include "searchpath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

/// The Debian package made from the build tree with CPack: its name, control fields and contents, and
/// the unpacked program checking its own sheets; lintian finds no error in it.
class tst_Package : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fileName();
    void controlFields();
    void dependencies();
    void ownedByRoot();
    void layout_data();
    void layout();
    void copyright();
    void unpackedCheckToolChecksTheUnpackedSheets();
    void unpackedExecutablesCarryNoSearchPath_data();
    void unpackedExecutablesCarryNoSearchPath();
    void lintianFindsNoError();

private:
    /// Runs a program to its end; returns its standard output, or a null string when it fails.
    static QByteArray run(const QString &program, const QStringList &arguments, QByteArray *errors = nullptr);
    QString field(const QString &name) const { return m_fields.value(name); }
    QString unpacked(const QString &path) const { return m_root.filePath(path); }

    // m_out receives the package and m_root its unpacked files; both directories are removed
    // together with the test object.
    QTemporaryDir m_out;
    QTemporaryDir m_root;
    QString m_deb;
    // Control fields by name; the lines of a folded field are joined with line breaks.
    QHash<QString, QString> m_fields;
};

// Waits without a time limit. On failure, errors gets both output channels and the process's own
// error text, which is what explains a program that could not start; on success it gets standard
// error alone.
QByteArray tst_Package::run(const QString &program, const QStringList &arguments, QByteArray *errors)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        if (errors)
            *errors = process.readAllStandardError() + process.readAllStandardOutput() +
                      process.errorString().toLocal8Bit();
        return QByteArray();
    }
    if (errors)
        *errors = process.readAllStandardError();
    const QByteArray output = process.readAllStandardOutput();
    // A program that succeeds silently may leave a null array here, which callers would take for
    // failure, so it becomes an empty array that is not null.
    return output.isNull() ? QByteArray("") : output;
}

void tst_Package::initTestCase()
{
    // The tests do not call dpkg-shlibdeps themselves; CPack's Debian generator uses it to work
    // out the Depends field.
    for (const char *tool : {"dpkg-deb", "dpkg-shlibdeps"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(
                qPrintable(QStringLiteral("%1 (Debian packages dpkg, dpkg-dev) is not installed").arg(tool)));
    }
    QVERIFY(m_out.isValid() && m_root.isValid());
    QByteArray errors;
    // The -B option sends the package to the temporary directory, so an older one in the build
    // tree cannot be picked up. The CITYMAP_ macros must be string literals, as they are joined to
    // others at compile time.
    const QByteArray made =
        run(QStringLiteral(CITYMAP_CPACK),
            {QStringLiteral("--config"), QStringLiteral(CITYMAP_BUILD_DIR "/CPackConfig.cmake"),
             QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), m_out.path()},
            &errors);
    QVERIFY2(!made.isNull(), errors.constData());
    const QStringList debs = QDir(m_out.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    m_deb = m_out.filePath(debs.front());

    const QByteArray control = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_deb}, &errors);
    QVERIFY2(!control.isNull(), errors.constData());
    QString name;
    // A line that begins with a space continues the field before it, so it is appended to the last
    // name seen, less that one space. Description thus becomes its summary, a line break, and the
    // long text line by line.
    for (const QString &line : QString::fromUtf8(control).split(u'\n')) {
        if (line.startsWith(u' ')) {
            m_fields[name] += u'\n' + line.mid(1);
        } else if (line.contains(u':')) {
            // The split is at the first colon alone: "A: b:c" gives the name A and the value b:c.
            name = line.section(u':', 0, 0);
            m_fields.insert(name, line.section(u':', 1).trimmed());
        }
    }
    // Extraction succeeds without output, so this check relies on run() returning an empty array
    // rather than a null one.
    QVERIFY2(!run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, m_root.path()}, &errors).isNull(),
             errors.constData());
}

void tst_Package::fileName()
{
    // Asked of dpkg rather than written down, so the test holds on any architecture that builds
    // the package for itself.
    const QString architecture =
        QString::fromUtf8(run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")})).trimmed();
    QVERIFY(!architecture.isEmpty());
    QCOMPARE(QFileInfo(m_deb).fileName(),
             QStringLiteral("citymap_" CITYMAP_VERSION "_%1.deb").arg(architecture));
    QCOMPARE(field(QStringLiteral("Architecture")), architecture);
}

void tst_Package::controlFields()
{
    QCOMPARE(field(QStringLiteral("Package")), QStringLiteral("citymap"));
    QCOMPARE(field(QStringLiteral("Version")), QStringLiteral(CITYMAP_VERSION));
    QCOMPARE(field(QStringLiteral("Section")), QStringLiteral("education"));
    QCOMPARE(field(QStringLiteral("Priority")), QStringLiteral("optional"));
    const QStringList description = field(QStringLiteral("Description")).split(u'\n');
    QCOMPARE(description.front(), QStringLiteral("street index and sheet viewer for a scanned city map"));
    // The first line is the summary, so more than two lines means at least two lines of long
    // description.
    QVERIFY2(description.size() > 2, "no long description");
    // The comparison stops at the opening bracket and leaves the address open.
    QVERIFY(field(QStringLiteral("Maintainer")).startsWith(QStringLiteral("citymap developers <")));
}

void tst_Package::dependencies()
{
    // Computed from the executables' libraries, so each library the program links is named, with a version.
    const QString depends = field(QStringLiteral("Depends"));
    // The space and bracket after each name demand a version bound directly behind it: "libc6 (>=
    // 1)" passes, while a bare "libc6" or a longer package name does not.
    for (const char *library :
         {"libc6 (", "libqt6core6 (", "libqt6gui6 (", "libqt6widgets6 (", "libjpeg62-turbo ("})
        QVERIFY2(depends.contains(QString::fromLatin1(library)), qPrintable(depends));
    // Neither development packages nor the Qt test and SVG libraries may appear among the
    // dependencies.
    QVERIFY2(!depends.contains(QStringLiteral("-dev")), qPrintable(depends));
    QVERIFY2(!depends.contains(QStringLiteral("libqt6test6")), qPrintable(depends));
    QVERIFY2(!depends.contains(QStringLiteral("libqt6svg6")), qPrintable(depends));
    // Qt's Russian texts and the window's font are read at run time.
    QCOMPARE(field(QStringLiteral("Recommends")), QStringLiteral("qt6-translations-l10n, fonts-liberation2"));
}

void tst_Package::ownedByRoot()
{
    QByteArray errors;
    const QByteArray contents = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), m_deb}, &errors);
    QVERIFY2(!contents.isNull(), errors.constData());
    const QStringList lines = QString::fromUtf8(contents).split(u'\n', Qt::SkipEmptyParts);
    // Keeps the loop below from passing on a package with next to nothing in it.
    QVERIFY(lines.size() > 30);
    for (const QString &line : lines) {
        // A listing line holds mode, owner/group, size, date, time and path, so the owner is
        // column 1 and the path column 5. simplified() folds the padding that would otherwise
        // yield empty columns. A link adds an arrow and its target, hence at least six.
        const QStringList columns = line.simplified().split(u' ');
        QVERIFY2(columns.size() >= 6 && columns[1] == QStringLiteral("root/root"), qPrintable(line));
        QVERIFY2(columns[5] == QStringLiteral("./") || columns[5].startsWith(QStringLiteral("./usr/")),
                 qPrintable(line));
    }
}

// For a link, the executable column describes what it leads to, since QFileInfo follows links when
// it reads permissions.
void tst_Package::layout_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("link"); // the link's target, or empty for a file
    QTest::addColumn<bool>("executable");
    QTest::newRow("viewer") << "usr/lib/citymap/citymap"
                            << "" << true;
    QTest::newRow("viewer on the PATH") << "usr/bin/citymap"
                                        << "../lib/citymap/citymap" << true;
    QTest::newRow("check tool") << "usr/bin/citymap-check"
                                << "" << true;
    // True because the link leads to a directory, whose search permission counts as executable.
    QTest::newRow("sheets beside the viewer") << "usr/lib/citymap/Pictures"
                                              << "../../share/citymap/Pictures" << true;
    QTest::newRow("a sheet") << "usr/share/citymap/Pictures/30.jpg"
                             << "" << false;
    QTest::newRow("desktop entry") << "usr/share/applications/citymap.desktop"
                                   << "" << false;
    QTest::newRow("metainfo") << "usr/share/metainfo/io.github.citymap.citymap.metainfo.xml"
                              << "" << false;
    QTest::newRow("scalable icon") << "usr/share/icons/hicolor/scalable/apps/citymap.svg"
                                   << "" << false;
    QTest::newRow("small icon") << "usr/share/icons/hicolor/16x16/apps/citymap.png"
                                << "" << false;
    QTest::newRow("large icon") << "usr/share/icons/hicolor/256x256/apps/citymap.png"
                                << "" << false;
    QTest::newRow("viewer's manual") << "usr/share/man/man1/citymap.1.gz"
                                     << "" << false;
    QTest::newRow("check tool's manual") << "usr/share/man/man1/citymap-check.1.gz"
                                         << "" << false;
    QTest::newRow("copyright") << "usr/share/doc/citymap/copyright"
                               << "" << false;
    QTest::newRow("changelog") << "usr/share/doc/citymap/changelog.gz"
                               << "" << false;
}

void tst_Package::layout()
{
    QFETCH(QString, path);
    QFETCH(QString, link);
    QFETCH(bool, executable);
    const QFileInfo file(unpacked(path));
    QCOMPARE(file.isSymLink(), !link.isEmpty());
    // symLinkTarget() gives an absolute path, so the expected one is built from the link's own
    // directory: <root>/usr/bin/../lib/citymap/citymap is cleaned to
    // <root>/usr/lib/citymap/citymap.
    if (file.isSymLink()) {
        // Relative, so it resolves inside the unpacked tree.
        QCOMPARE(QDir::cleanPath(file.symLinkTarget()), QDir::cleanPath(file.absolutePath() + u'/' + link));
        // exists() follows the link, so it is false for one whose target was not packaged.
        QVERIFY2(file.exists(), qPrintable(path + QStringLiteral(" leads nowhere")));
    }
    QVERIFY2(file.exists(), qPrintable(path));
    QCOMPARE(file.isExecutable(), executable);
}

void tst_Package::copyright()
{
    // Debian's machine-readable format, with the source's licence.
    QFile file(unpacked(QStringLiteral("usr/share/doc/citymap/copyright")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(text.startsWith(
        QStringLiteral("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")));
    QVERIFY(text.contains(QStringLiteral("\nCopyright: 2026 citymap developers\n")));
    // A line with a lone dot stands for an empty line in this format, as the text of a field
    // cannot contain a truly empty one.
    QVERIFY(text.contains(QStringLiteral("\nLicense: Expat\n Copyright (c) 2026 citymap developers\n .\n")));
    QFile license(QStringLiteral(CITYMAP_SOURCE_DIR "/LICENSE"));
    QVERIFY(license.open(QIODevice::ReadOnly));
    const QString mit = QString::fromUtf8(license.readAll());
    QVERIFY(mit.startsWith(QStringLiteral("MIT License\n")));
    // Each line of the licence's text, indented, in the copyright file.
    for (const QString &line : mit.section(u'\n', 2).split(u'\n', Qt::SkipEmptyParts))
        QVERIFY2(text.contains(QStringLiteral("\n ") + line + u'\n'), qPrintable(line));
}

void tst_Package::unpackedCheckToolChecksTheUnpackedSheets()
{
    QProcess check;
    // Run from the root directory, so the tool cannot come upon the sheets through the working
    // directory. The path it is given goes through the link beside the viewer, which is thereby
    // tested as well.
    check.setWorkingDirectory(QDir::rootPath());
    check.start(unpacked(QStringLiteral("usr/bin/citymap-check")),
                {QStringLiteral("--pictures"), unpacked(QStringLiteral("usr/lib/citymap/Pictures"))});
    QVERIFY(check.waitForFinished(-1));
    // The exit code alone would not show how many sheets were looked at, so the count in the
    // output is checked afterwards.
    QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0,
             check.readAllStandardError().constData());
    QVERIFY(check.readAllStandardOutput().contains("sheets: 30 ok"));
}

void tst_Package::unpackedExecutablesCarryNoSearchPath_data()
{
    QTest::addColumn<QString>("executable");
    QTest::newRow("viewer") << "usr/lib/citymap/citymap";
    QTest::newRow("check tool") << "usr/bin/citymap-check";
}

void tst_Package::unpackedExecutablesCarryNoSearchPath()
{
    QFETCH(QString, executable);
    const SearchPath path = SearchPath::of(unpacked(executable));
    // An unreadable file could also leave the list empty, so a successful read is required before
    // emptiness counts as a result.
    QVERIFY2(path.read, qPrintable(path.error));
    QVERIFY2(path.entries.isEmpty(), qPrintable(path.entries.join(u':')));
}

void tst_Package::lintianFindsNoError()
{
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    // Lintian is optional, so its absence skips this one test, unlike the tools in initTestCase(),
    // without which nothing runs.
    if (lintian.isEmpty())
        QSKIP("lintian is not installed");
    QProcess check;
    // With this option errors make the exit code non-zero, while warnings are let through.
    check.start(lintian, {QStringLiteral("--fail-on"), QStringLiteral("error"), m_deb});
    QVERIFY(check.waitForFinished(-1));
    // Kept in a variable because reading empties the channel, and the report is needed both for
    // the failure message and for the loop.
    const QByteArray report = check.readAllStandardOutput();
    QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0,
             (report + check.readAllStandardError()).constData());
    // Lintian starts an error line with "E: ", so this finds errors independently of the exit code
    // and names the first one.
    for (const QByteArray &line : report.split('\n'))
        QVERIFY2(!line.startsWith("E: "), line.constData());
}

// No widget or window is created here, so a core application is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(tst_Package)
#include "tst_package.moc"
