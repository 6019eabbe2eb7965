/*
 * Builds the Debian packages once and then examines the result from several sides. initTestCase
 * does the build, records each package's path and control fields in the members and unpacks it
 * into a root folder of its own; the tests after it work from those. Programs whose plain success
 * and output are enough go through run, which tells failure from empty output by a null array,
 * while the tests that need more control start a QProcess themselves. When a needed tool or build
 * dependency is missing, initTestCase skips, and Qt Test then skips all the tests.
 */
#include "searchpath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

/// The two Debian packages scripts/package makes with dpkg-buildpackage, into a folder of the test's
/// own: their names, control fields and contents, the program unpacked from both checking its sheets,
/// the executables hardened, and lintian silent on both.
class tst_Package : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fileNames();
    void controlFields_data();
    void controlFields();
    void dependencies();
    void ownedByRoot_data();
    void ownedByRoot();
    void layout_data();
    void layout();
    void copyright_data();
    void copyright();
    void unpackedCheckToolChecksTheUnpackedSheets();
    void unpackedExecutables_data();
    void unpackedExecutables();
    void lintianIsSilent_data();
    void lintianIsSilent();

private:
    /// Runs a program to its end; returns its standard output, or a null string when it fails.
    static QByteArray run(const QString &program, const QStringList &arguments, QByteArray *errors = nullptr,
                          const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    // An unknown package gives an empty path, on which the command given it then fails.
    QString deb(const QString &package) const { return m_debs.value(package); }
    // A package or field that does not exist gives an empty string, so a test can demand the
    // absence of a field by comparing with QString().
    QString field(const QString &package, const QString &name) const
    {
        return m_fields.value(package).value(name);
    }
    // Each package has its own root, so a file found there can come from no other package. An
    // empty path names the root itself, which is how initTestCase says where to unpack.
    QString unpacked(const QString &package, const QString &path) const
    {
        return m_out.filePath(package + QStringLiteral("-root/") + path);
    }

    // Holds the build's output in out, one root folder per package, and the shared root both.
    // QTemporaryDir removes it all when the test object is destroyed.
    QTemporaryDir m_out;
    // As dpkg names it, for example amd64. It is part of the file names and of the Architecture
    // field.
    QString m_architecture;
    QStringList m_files;            // the .debs' names
    QHash<QString, QString> m_debs; // by package name
    // By package name, then by field name. A field of several lines keeps them, separated by
    // newlines.
    QHash<QString, QHash<QString, QString>> m_fields;
};

QByteArray tst_Package::run(const QString &program, const QStringList &arguments, QByteArray *errors,
                            const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // Waits without a limit, since a whole package build runs through here. A program that could
    // not be started makes waitForFinished return false and so takes the failure path too.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        // On failure both output streams and Qt's own error text are put together, because build
        // tools may report on either stream. On success the caller gets the standard error alone.
        if (errors)
            *errors = process.readAllStandardError() + process.readAllStandardOutput() +
                      process.errorString().toLocal8Bit();
        return QByteArray();
    }
    if (errors)
        *errors = process.readAllStandardError();
    const QByteArray output = process.readAllStandardOutput();
    // A program that succeeds without printing, as dpkg-deb -x does, can leave a null array here,
    // and null is what callers take as failure. QByteArray("") is empty but not null.
    return output.isNull() ? QByteArray("") : output;
}

// Prepares everything the other tests read: checks the tools, builds the packages, then records
// and unpacks each one. Skipping or failing here keeps all the other tests from running.
void tst_Package::initTestCase()
{
    // Looked up before the long build starts, so that a machine without the packaging tools skips
    // at once. The first one missing ends the search.
    for (const char *tool : {"dpkg-buildpackage", "dh", "lintian", "hardening-check"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(
                QStringLiteral(
                    "%1 (Debian packages dpkg-dev, debhelper, lintian, devscripts) is not installed")
                    .arg(tool)));
    }
    QVERIFY(m_out.isValid());
    // If dpkg fails, run gives a null array, which turns into an empty string and is caught by the
    // check below.
    m_architecture =
        QString::fromUtf8(run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")})).trimmed();
    QVERIFY(!m_architecture.isEmpty());

    // The whole package build, as a user runs it, into the test's folder. The tests' marker tells
    // scripts/setup never to install anything, through sudo or not: where it finds something missing,
    // the test is skipped.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CITYMAP_NO_INSTALL"), QStringLiteral("1"));
    const QString out = m_out.filePath(QStringLiteral("out"));
    environment.insert(QStringLiteral("CITYMAP_PACKAGE_DIR"), out);
    QByteArray errors;
    const QByteArray made =
        run(QStringLiteral(CITYMAP_SOURCE_DIR "/scripts/package"), {}, &errors, environment);
    // This has to match the script's message word for word, newline included. If the wording
    // changed there, a missing dependency would be reported as a failure and not as a skip.
    const QByteArray refused = "CITYMAP_NO_INSTALL says not to install them:\n";
    // The refusal is looked for before the general check for failure, which would otherwise report
    // it as a broken build.
    if (made.isNull() && errors.contains(refused)) {
        QStringList missing; // setup's lines after the refusal, one package each, indented
        for (const QString &line :
             QString::fromUtf8(errors.mid(errors.indexOf(refused) + refused.size())).split(u'\n')) {
            // The list ends at the first line without the two-space indent. More text may follow
            // it, because run appends the standard output and Qt's error text to the standard
            // error.
            if (!line.startsWith(QStringLiteral("  ")))
                break;
            missing << line.trimmed();
        }
        QSKIP(qPrintable(QStringLiteral("scripts/setup package would install: ") +
                         missing.join(QStringLiteral(" "))));
    }
    QVERIFY2(!made.isNull(), errors.constData());
    // The script must also report the folder it was given, on a line of its own ending, which
    // shows that the setting reached it.
    QVERIFY2(made.contains("package: " + out.toUtf8() + '\n'), made.constData());

    // The build leaves other files beside the packages, such as the .changes file, so the pattern
    // picks the .deb files out.
    for (const QString &file : QDir(out).entryList({QStringLiteral("*.deb")}, QDir::Files)) {
        const QString path = out + u'/' + file;
        m_files << file;
        // With -f and no field names, dpkg-deb prints the package's whole control record.
        const QByteArray control = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), path}, &errors);
        QVERIFY2(!control.isNull(), errors.constData());
        QHash<QString, QString> fields;
        QString name;
        for (const QString &line : QString::fromUtf8(control).split(u'\n')) {
            // A line starting with a space continues the field named last. "Description: short"
            // followed by " more" is stored as "short", a newline and "more": one leading space is
            // dropped and any further indent is kept.
            if (line.startsWith(u' ')) {
                fields[name] += u'\n' + line.mid(1);
            } else if (line.contains(u':')) {
                name = line.section(u':', 0, 0);
                // Everything after the first colon is the value, so a value that holds colons
                // itself stays whole: "A: b:c" gives "b:c".
                fields.insert(name, line.section(u':', 1).trimmed());
            }
        }
        const QString package = fields.value(QStringLiteral("Package"));
        m_debs.insert(package, path);
        m_fields.insert(package, fields);
        // Unpacks without installing, so no root rights are needed and the system's package
        // database is untouched. The files also end up owned by the user running the test, which
        // is why ownership is checked from the archive's listing instead.
        QVERIFY2(!run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), path, unpacked(package, QString())},
                      &errors)
                      .isNull(),
                 errors.constData());
    }
}

void tst_Package::fileNames()
{
    // The viewer's package for this machine, the sheets' for any; the debug symbols dh_strip splits off.
    m_files.sort();
    // Sorted by character code, where the hyphen comes before the underscore: citymap-data and
    // citymap-ocr therefore stand before citymap_. The list is compared whole, so an extra package
    // fails as much as a missing one.
    QCOMPARE(m_files,
             QStringList({QStringLiteral("citymap-data_" CITYMAP_VERSION "_all.deb"),
                          QStringLiteral("citymap-dbgsym_" CITYMAP_VERSION "_%1.deb").arg(m_architecture),
                          QStringLiteral("citymap-ocr-dbgsym_" CITYMAP_VERSION "_%1.deb").arg(m_architecture),
                          QStringLiteral("citymap-ocr_" CITYMAP_VERSION "_%1.deb").arg(m_architecture),
                          QStringLiteral("citymap_" CITYMAP_VERSION "_%1.deb").arg(m_architecture)}));
    QVERIFY(QFileInfo::exists(
        m_out.filePath(QStringLiteral("out/citymap_" CITYMAP_VERSION "_%1.changes").arg(m_architecture))));
}

void tst_Package::controlFields_data()
{
    // One row for each package with its expected architecture and the first line of its
    // description; the debug symbol packages are left out.
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("architecture"); // empty for this machine's
    QTest::addColumn<QString>("summary");
    QTest::newRow("viewer") << "citymap"
                            << ""
                            << "street index and sheet viewer for a scanned city map";
    QTest::newRow("sheets") << "citymap-data"
                            << "all"
                            << "street index and sheet viewer for a scanned city map - sample sheets";
    QTest::newRow("ocr tool") << "citymap-ocr"
                              << ""
                              << "street index viewer for a scanned city map - links read by OCR";
}

void tst_Package::controlFields()
{
    QFETCH(QString, package);
    QFETCH(QString, architecture);
    QFETCH(QString, summary);
    QCOMPARE(field(package, QStringLiteral("Package")), package);
    QCOMPARE(field(package, QStringLiteral("Version")), QStringLiteral(CITYMAP_VERSION));
    QCOMPARE(field(package, QStringLiteral("Architecture")),
             architecture.isEmpty() ? m_architecture : architecture);
    QCOMPARE(field(package, QStringLiteral("Section")), QStringLiteral("education"));
    QCOMPARE(field(package, QStringLiteral("Priority")), QStringLiteral("optional"));
    const QStringList description = field(package, QStringLiteral("Description")).split(u'\n');
    QCOMPARE(description.front(), summary);
    // The summary is the first element, so more than 2 elements means at least two lines of long
    // description below it.
    QVERIFY2(description.size() > 2, "no long description");
    QCOMPARE(field(package, QStringLiteral("Maintainer")),
             QStringLiteral("citymap developers <citymap@users.noreply.github.com>"));
}

void tst_Package::dependencies()
{
    // The viewer's: the sheets of its own version, and each library it links, with a version.
    const QStringList depends =
        field(QStringLiteral("citymap"), QStringLiteral("Depends")).split(QStringLiteral(", "));
    // The version is tied with an equals sign, so a viewer cannot be installed with the sheets of
    // another release. This entry has to come first in the list.
    QCOMPARE(depends.front(), QStringLiteral("citymap-data (= " CITYMAP_VERSION ")"));
    // Joined again so that the searches below run over one text, which is also what a failure
    // prints.
    const QString all = depends.join(QStringLiteral(", "));
    // The space and bracket after each name demand a version condition, and keep a longer package
    // name with the same beginning from passing.
    for (const char *library :
         {"libc6 (", "libqt6core6 (", "libqt6gui6 (", "libqt6widgets6 (", "libjpeg62-turbo ("})
        QVERIFY2(all.contains(QString::fromLatin1(library)), qPrintable(all));
    // None of these belongs to a running viewer: development packages, Qt's test library, and the
    // SVG library.
    QVERIFY2(!all.contains(QStringLiteral("-dev")), qPrintable(all));
    QVERIFY2(!all.contains(QStringLiteral("libqt6test6")), qPrintable(all));
    QVERIFY2(!all.contains(QStringLiteral("libqt6svg6")), qPrintable(all));
    // Qt's Russian texts and the window's fonts are read at run time.
    QCOMPARE(field(QStringLiteral("citymap"), QStringLiteral("Recommends")),
             QStringLiteral("fonts-dejavu-core, fonts-liberation2, qt6-translations-l10n, qt6-wayland"));
    // The sheets need nothing, and serve every architecture's viewer.
    QCOMPARE(field(QStringLiteral("citymap-data"), QStringLiteral("Depends")), QString());
    QCOMPARE(field(QStringLiteral("citymap-data"), QStringLiteral("Multi-Arch")), QStringLiteral("foreign"));
    // The OCR tool's: the engine's Russian data, and the engine itself, which the viewer never links.
    const QString ocr = field(QStringLiteral("citymap-ocr"), QStringLiteral("Depends"));
    QVERIFY2(ocr.startsWith(QStringLiteral("tesseract-ocr-rus, ")), qPrintable(ocr));
    QVERIFY2(ocr.contains(QStringLiteral("libtesseract5 (")), qPrintable(ocr));
    // The text searched here is still the viewer's list, not the tool's: installing the viewer
    // alone must not bring the OCR engine in.
    QVERIFY2(!all.contains(QStringLiteral("tesseract")), qPrintable(all));
}

void tst_Package::ownedByRoot_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<int>("entries"); // at least
    QTest::newRow("viewer") << "citymap" << 30;
    QTest::newRow("sheets") << "citymap-data" << 30;
}

// Reads owners and paths from the archive's own listing. Every entry has to belong to root and lie
// under usr, so that nothing is put elsewhere in the system.
void tst_Package::ownedByRoot()
{
    QFETCH(QString, package);
    QFETCH(int, entries);
    QByteArray errors;
    const QByteArray contents =
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb(package)}, &errors);
    QVERIFY2(!contents.isNull(), errors.constData());
    const QStringList lines = QString::fromUtf8(contents).split(u'\n', Qt::SkipEmptyParts);
    // The comparison is strict, so 30 in the table asks for at least 31 lines. It also keeps the
    // loop below from passing on an almost empty listing.
    QVERIFY(lines.size() > entries);
    for (const QString &line : lines) {
        // The listing has the form of tar's: mode, owner/group, size, date, time, path, and for a
        // link an arrow and its target. simplified() folds the padding into single spaces, so the
        // owner is column 1 and the path column 5.
        const QStringList columns = line.simplified().split(u' ');
        QVERIFY2(columns.size() >= 6 && columns[1] == QStringLiteral("root/root"), qPrintable(line));
        QVERIFY2(columns[5] == QStringLiteral("./") || columns[5].startsWith(QStringLiteral("./usr/")),
                 qPrintable(line));
    }
}

void tst_Package::layout_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("link"); // the link's target, or empty for a file
    QTest::addColumn<bool>("executable");
    // For a path that must be absent the test stops after that check, so the link and executable
    // values in such a row have no effect.
    QTest::addColumn<bool>("present");
    const QString viewer = QStringLiteral("citymap");
    const QString data = QStringLiteral("citymap-data");
    QTest::newRow("viewer") << viewer << "usr/lib/citymap/citymap"
                            << "" << true << true;
    // The executable value is not compared for a link: layout checks the target's path instead.
    QTest::newRow("viewer on the PATH") << viewer << "usr/bin/citymap"
                                        << "../lib/citymap/citymap" << true << true;
    QTest::newRow("check tool") << viewer << "usr/bin/citymap-check"
                                << "" << true << true;
    QTest::newRow("fit tool") << viewer << "usr/bin/citymap-fit"
                              << "" << true << true;
    // The link is the viewer's, the folder it leads to the sheets' package.
    QTest::newRow("link to the sheets") << viewer << "usr/lib/citymap/Pictures"
                                        << "../../share/citymap/Pictures" << false << true;
    QTest::newRow("no sheet in the viewer's") << viewer << "usr/share/citymap"
                                              << "" << false << false;
    QTest::newRow("desktop entry") << viewer << "usr/share/applications/citymap.desktop"
                                   << "" << false << true;
    QTest::newRow("metainfo") << viewer << "usr/share/metainfo/io.github.citymap.citymap.metainfo.xml"
                              << "" << false << true;
    QTest::newRow("scalable icon") << viewer << "usr/share/icons/hicolor/scalable/apps/citymap.svg"
                                   << "" << false << true;
    QTest::newRow("small icon") << viewer << "usr/share/icons/hicolor/16x16/apps/citymap.png"
                                << "" << false << true;
    QTest::newRow("large icon") << viewer << "usr/share/icons/hicolor/256x256/apps/citymap.png"
                                << "" << false << true;
    QTest::newRow("viewer's manual") << viewer << "usr/share/man/man1/citymap.1.gz"
                                     << "" << false << true;
    QTest::newRow("check tool's manual") << viewer << "usr/share/man/man1/citymap-check.1.gz"
                                         << "" << false << true;
    QTest::newRow("fit tool's manual") << viewer << "usr/share/man/man1/citymap-fit.1.gz"
                                       << "" << false << true;
    QTest::newRow("copyright") << viewer << "usr/share/doc/citymap/copyright"
                               << "" << false << true;
    QTest::newRow("changelog") << viewer << "usr/share/doc/citymap/changelog.gz"
                               << "" << false << true;
    QTest::newRow("first sheet") << data << "usr/share/citymap/Pictures/01.jpg"
                                 << "" << false << true;
    QTest::newRow("last sheet") << data << "usr/share/citymap/Pictures/30.jpg"
                                << "" << false << true;
    QTest::newRow("sheets' copyright") << data << "usr/share/doc/citymap-data/copyright"
                                       << "" << false << true;
    QTest::newRow("sheets' changelog") << data << "usr/share/doc/citymap-data/changelog.gz"
                                       << "" << false << true;
    // The folder itself must be missing, which rules out any program in it, whatever its name.
    QTest::newRow("no executable in the sheets'") << data << "usr/bin"
                                                  << "" << false << false;
    QTest::newRow("no desktop entry in the sheets'") << data << "usr/share/applications"
                                                     << "" << false << false;
    const QString ocr = QStringLiteral("citymap-ocr");
    QTest::newRow("ocr tool") << ocr << "usr/bin/citymap-ocr"
                              << "" << true << true;
    QTest::newRow("ocr tool's manual") << ocr << "usr/share/man/man1/citymap-ocr.1.gz"
                                       << "" << false << true;
    // The tool has a package of its own. These last two rows make sure that its program and manual
    // are not shipped a second time with the viewer.
    QTest::newRow("no ocr tool in the viewer's") << viewer << "usr/bin/citymap-ocr"
                                                 << "" << false << false;
    QTest::newRow("no ocr manual in the viewer's") << viewer << "usr/share/man/man1/citymap-ocr.1.gz"
                                                   << "" << false << false;
}

void tst_Package::layout()
{
    QFETCH(QString, package);
    QFETCH(QString, path);
    QFETCH(QString, link);
    QFETCH(bool, executable);
    QFETCH(bool, present);
    const QFileInfo file(unpacked(package, path));
    // exists() follows a link and is false when its target is missing. The viewer's Pictures link
    // is in that state here, because the folder it leads to is unpacked under the other package's
    // root, so the link itself is asked about as well.
    QCOMPARE(file.exists() || file.isSymLink(), present);
    if (!present)
        return;
    // The kind must agree too: a copied file where a link is expected fails, and so does a link in
    // place of a file.
    QCOMPARE(file.isSymLink(), !link.isEmpty());
    // symLinkTarget() gives an absolute path, so the expected relative target is resolved from the
    // link's folder: usr/bin with ../lib/citymap/citymap becomes usr/lib/citymap/citymap under the
    // same root. A link written with an absolute path would point outside that root and fail.
    if (file.isSymLink())
        QCOMPARE(file.symLinkTarget(), QDir::cleanPath(file.absolutePath() + u'/' + link));
    else
        QCOMPARE(file.isExecutable(), executable);
}

void tst_Package::copyright_data()
{
    QTest::addColumn<QString>("package");
    QTest::newRow("viewer") << "citymap";
    QTest::newRow("sheets") << "citymap-data";
}

void tst_Package::copyright()
{
    // Debian's machine-readable format, with the source's licence.
    QFETCH(QString, package);
    QFile file(unpacked(package, QStringLiteral("usr/share/doc/%1/copyright").arg(package)));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(text.startsWith(
        QStringLiteral("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")));
    QVERIFY(text.contains(QStringLiteral("\nCopyright: 2026 citymap developers\n")));
    QVERIFY(text.contains(QStringLiteral("\nLicense: Expat\n Copyright (c) 2026 citymap developers\n .\n")));
    QFile license(QStringLiteral(CITYMAP_SOURCE_DIR "/LICENSE"));
    QVERIFY(license.open(QIODevice::ReadOnly));
    const QString mit = QString::fromUtf8(license.readAll());
    // The title is checked because the loop below drops the first two lines, taking them for the
    // title and the blank line after it. Blank lines further on are dropped as well, since the
    // Debian format writes them as a single dot.
    QVERIFY(mit.startsWith(QStringLiteral("MIT License\n")));
    // Each line of the licence's text, indented, in the copyright file.
    for (const QString &line : mit.section(u'\n', 2).split(u'\n', Qt::SkipEmptyParts))
        QVERIFY2(text.contains(QStringLiteral("\n ") + line + u'\n'), qPrintable(line));
}

void tst_Package::unpackedCheckToolChecksTheUnpackedSheets()
{
    // Both packages unpacked into one root, as dpkg installs them: the viewer's link reaches the sheets.
    QByteArray errors;
    // A root apart from the single ones: there the viewer's link leads nowhere, while here the
    // second package fills in the folder it points to.
    const QString root = m_out.filePath(QStringLiteral("both"));
    for (const QString &package : {QStringLiteral("citymap"), QStringLiteral("citymap-data")})
        QVERIFY2(
            !run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb(package), root}, &errors).isNull(),
            errors.constData());
    // Started directly because run offers no way to set the working folder. The system's root
    // folder is used so that nothing lying beside the test or its sources can stand in for the
    // unpacked files.
    QProcess check;
    check.setWorkingDirectory(QDir::rootPath());
    check.start(root + QStringLiteral("/usr/bin/citymap-check"),
                {QStringLiteral("--pictures"), root + QStringLiteral("/usr/lib/citymap/Pictures")});
    QVERIFY(check.waitForFinished(-1));
    QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0,
             check.readAllStandardError().constData());
    // The count matters as well as the exit code: all 30 sheets, 01.jpg to 30.jpg, must have been
    // reached through the link.
    QVERIFY(check.readAllStandardOutput().contains("sheets: 30 ok"));
}

void tst_Package::unpackedExecutables_data()
{
    // Paths within the viewer's package, the one root that the test below looks in.
    QTest::addColumn<QString>("executable");
    QTest::newRow("viewer") << "usr/lib/citymap/citymap";
    QTest::newRow("check tool") << "usr/bin/citymap-check";
    QTest::newRow("fit tool") << "usr/bin/citymap-fit";
}

void tst_Package::unpackedExecutables()
{
    // No library search path, and every hardening feature Debian 12's tools can give: PIE, stack
    // protector, fortified functions, read-only relocations, immediate binding. (Control-flow protection
    // cannot be had: glibc's start files lack its marker.)
    QFETCH(QString, executable);
    const QString file = unpacked(QStringLiteral("citymap"), executable);
    const SearchPath path = SearchPath::of(file);
    // Checked before the entries, because a file that could not be read would also have none and
    // would pass for one without a search path.
    QVERIFY2(path.read, qPrintable(path.error));
    QVERIFY2(path.entries.isEmpty(), qPrintable(path.entries.join(u':')));

    QProcess check;
    check.start(QStringLiteral("hardening-check"), {QStringLiteral("--nocfprotection"), file});
    QVERIFY(check.waitForFinished(-1));
    const QString report = QString::fromUtf8(check.readAllStandardOutput());
    // The report goes into the message, so a failure shows which of the features is missing.
    QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0, qPrintable(report));
    // Most of the texts end with a newline, so that "yes" must be the last word on the line. The
    // one about fortified functions leaves it out, because hardening-check may add a remark after
    // its answer.
    for (const char *line :
         {" Position Independent Executable: yes\n", " Stack protected: yes\n",
          " Fortify Source functions: yes", " Read-only relocations: yes\n", " Immediate binding: yes\n"})
        QVERIFY2(report.contains(QLatin1String(line)), qPrintable(report));
}

void tst_Package::lintianIsSilent_data()
{
    QTest::addColumn<QString>("package");
    QTest::newRow("viewer") << "citymap";
    QTest::newRow("sheets") << "citymap-data";
}

// Two checks work together. The exit code covers errors and warnings, and the empty report covers
// the informational and pedantic tags, which are printed without changing the exit code.
void tst_Package::lintianIsSilent()
{
    // Pedantic, with the informational tags: nothing to report but the experimental ones.
    QFETCH(QString, package);
    QProcess check;
    check.start(QStringLiteral("lintian"),
                {QStringLiteral("--pedantic"), QStringLiteral("-I"), QStringLiteral("--fail-on"),
                 QStringLiteral("error,warning"), deb(package)});
    QVERIFY(check.waitForFinished(-1));
    // Kept in a variable because reading empties the process's buffer, and the text is used both
    // in the failure message and in the last comparison.
    const QByteArray report = check.readAllStandardOutput();
    QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0,
             (report + check.readAllStandardError()).constData());
    QCOMPARE(report, QByteArray());
}

// Needs no window system: the test starts processes and reads files, so a core application object
// is enough and it can run on a build machine without a display.
QTEST_GUILESS_MAIN(tst_Package)
#include "tst_package.moc"
