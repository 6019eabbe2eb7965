/*
 * Installs the build into a temporary prefix and examines the tree that comes out, partly by
 * reading its files and partly by running the installed check tool. initTestCase fills the shared
 * m_prefix before the tests run, and later slots look paths up in it through installed(); the
 * slots that create or change files do so in temporary folders of their own. A slot ending in
 * _data supplies the rows for the slot of the same name, which fetches them by column name. Checks
 * that need man, readelf or a validator are skipped where that program is absent, while the sheet
 * names and city names expected depend on whether the sample map is built in.
 */
#include "filebytes.h"
#include "installfixture.h"
#include "mapcaption.h"
#include "samplelines.h"
#include "samplemap.h"
#include "searchpath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <unistd.h>

/// Installing the build into a fresh prefix: the viewer's executable in its own folder with the Pictures
/// link beside it leading to the sheets, links and the check tool in bin, the desktop entry, the icon in
/// every size, the AppStream description, the manual pages, and nothing the build alone needs.
class tst_Install : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installedFiles_data();
    void installedFiles();
    void relativeLinks_data();
    void relativeLinks();
    void linksSurviveAMovedPrefix();
    void onlyTheProgramsInBin();
    void sheetsBesideTheViewer();
    void installLeavesOthersSheetsAlone();
    void desktopEntry();
    void desktopEntryValidates();
    void icon();
    void iconSizes_data();
    void iconSizes();
    void metainfo();
    void metainfoValidates();
    void manPages_data();
    void manPages();
    void checkToolManPageNamesEveryOption();
    void checkToolExitStatus_data();
    void checkToolExitStatus();
    void installedCheckToolRuns();
    void searchPathEntries_data();
    void searchPathEntries();
    void searchPath_data();
    void searchPath();

private:
    // Takes a path relative to the prefix and returns it inside the temporary folder, whether or
    // not something exists there.
    QString installed(const QString &path) const { return m_prefix.filePath(path); }
    /// The keys of the [Desktop Entry] group, or an empty map when the file is not UTF-8 or lacks it.
    QHash<QString, QString> desktopKeys() const;
    /// A manual page as `man` shows it on an 80-column terminal; warnings go to `warnings`.
    static QString renderedManPage(const QString &file, QString *warnings);

    // Shared by the slots and deleted with its contents when the test object goes. Treat it as
    // read-only after initTestCase: a stray file would break the exact folder listings in other
    // tests.
    QTemporaryDir m_prefix;
};

namespace {

// Returns the text stored in the link, unresolved, so a relative target can be told from an
// absolute one; the result is empty when the path is not a readable link. readlink adds no
// terminating zero, so the byte count has to be passed on.
QString linkTarget(const QString &path)
{
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return n < 0 ? QString() : QFile::decodeName(QByteArray(buffer, n));
}

// The sheet file names in the order QDir lists them, so that callers can compare whole lists. Zero
// padding keeps the numbers in name order: 09.jpg comes before 10.jpg, where 9.jpg would come
// after it.
QStringList sheetNames()
{
    // A map of one's own: the sheets of its Pictures folder, which the build tree links to.
    if (!SampleLines::BuiltIn)
        return QDir(QStringLiteral(CITYMAP_BUILD_DIR "/bin/Pictures")).entryList(QDir::Files);
    QStringList names;
    for (int n = 1; n <= SampleMap::SheetCount; ++n)
        names << QString::asprintf("%02d.jpg", n);
    return names;
}

} // namespace

// installBuildInto reports success as an empty string and a failure as the text to print. When a
// check fails here, QtTest runs none of the test slots, so they may rely on a filled prefix.
void tst_Install::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    const QString failure = installBuildInto(m_prefix.path());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// The executable column is compared for equality, so a data file installed with execute permission
// fails just as a program without it does.
void tst_Install::installedFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");
    QTest::newRow("viewer") << "lib/citymap/citymap" << true;
    QTest::newRow("check tool") << "bin/citymap-check" << true;
    QTest::newRow("fit tool") << "bin/citymap-fit" << true;
    QTest::newRow("desktop entry") << "share/applications/citymap.desktop" << false;
    QTest::newRow("icon") << "share/icons/hicolor/scalable/apps/citymap.svg" << false;
    QTest::newRow("metainfo") << "share/metainfo/io.github.citymap.citymap.metainfo.xml" << false;
    QTest::newRow("viewer's manual") << "share/man/man1/citymap.1.gz" << false;
    QTest::newRow("check tool's manual") << "share/man/man1/citymap-check.1.gz" << false;
    QTest::newRow("fit tool's manual") << "share/man/man1/citymap-fit.1.gz" << false;
    QTest::newRow("copyright") << "share/doc/citymap/copyright" << false;
    QTest::newRow("changelog") << "share/doc/citymap/changelog.gz" << false;
}

void tst_Install::installedFiles()
{
    QFETCH(QString, path);
    QFETCH(bool, executable);
    const QFileInfo file(installed(path));
    // isFile() follows links, so the second condition is what demands a real file at this path and
    // not a link to one.
    QVERIFY2(file.isFile() && !file.isSymLink(), qPrintable(path));
    QVERIFY(file.size() > 0);
    QCOMPARE(file.isExecutable(), executable);
}

// Targets are read from the folder holding the link: from bin one step up reaches the prefix, from
// lib/citymap it takes two.
void tst_Install::relativeLinks_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("resolved");
    QTest::newRow("viewer on the PATH") << "bin/citymap"
                                        << "../lib/citymap/citymap"
                                        << "lib/citymap/citymap";
    QTest::newRow("sheets beside the viewer") << "lib/citymap/Pictures"
                                              << "../../share/citymap/Pictures"
                                              << "share/citymap/Pictures";
}

void tst_Install::relativeLinks()
{
    QFETCH(QString, link);
    QFETCH(QString, target);
    QFETCH(QString, resolved);
    QVERIFY2(QFileInfo(installed(link)).isSymLink(), qPrintable(link));
    // Comparing the stored text catches an absolute link, which would resolve correctly in this
    // prefix and break once the prefix moves.
    QCOMPARE(linkTarget(installed(link)), target);
    // Both sides are made canonical because the temporary folder may itself be reached through a
    // link.
    QCOMPARE(QFileInfo(installed(link)).canonicalFilePath(),
             QFileInfo(installed(resolved)).canonicalFilePath());
}

void tst_Install::linksSurviveAMovedPrefix()
{
    // An unpacked package or a prefix copied elsewhere keeps its links working.
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    // The name must not exist yet: cp then makes it the copy itself, whereas into an existing
    // folder it would put the prefix one level deeper.
    const QString moved = elsewhere.filePath(QStringLiteral("moved"));
    QProcess copy;
    // With -a cp copies links as links. Following them would leave plain files and folders in the
    // copy and nothing to test.
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), m_prefix.path(), moved});
    // -1 lifts the default time limit of 30 seconds, so a slow disk does not fail the test; false
    // then means that cp did not start.
    QVERIFY(copy.waitForFinished(-1));
    QCOMPARE(copy.exitCode(), 0);
    // Both paths lie in the copy, so a link still leading to the first prefix resolves to a
    // different file and fails.
    QCOMPARE(QFileInfo(moved + QStringLiteral("/bin/citymap")).canonicalFilePath(),
             QFileInfo(moved + QStringLiteral("/lib/citymap/citymap")).canonicalFilePath());
    QCOMPARE(QDir(moved + QStringLiteral("/lib/citymap/Pictures")).entryList(QDir::Files), sheetNames());
}

void tst_Install::onlyTheProgramsInBin()
{
    // The sample city's generators and the icon drawer run at build time only.
    QStringList entries = QDir(installed(QStringLiteral("bin")))
                              .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    // The System filter used above also lists links whose target is missing, so a broken link in
    // bin shows up in the comparison.
    entries.sort();
    // Written in sorted order; citymap-ocr sorts after citymap-fit, so appending it keeps the list
    // comparable with the sorted entries.
    QStringList programs = {QStringLiteral("citymap"), QStringLiteral("citymap-check"),
                            QStringLiteral("citymap-fit")};
    // citymap-ocr is built where libtesseract is.
    if (QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/citymap-ocr")))
        programs.append(QStringLiteral("citymap-ocr"));
    QCOMPARE(entries, programs);
    entries = QDir(installed(QStringLiteral("lib/citymap")))
                  .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    // Sorting by character code puts the capital P of Pictures before citymap, as the list below
    // expects. QDir's own order ignores case and would give them the other way round.
    entries.sort();
    QCOMPARE(entries, (QStringList{QStringLiteral("Pictures"), QStringLiteral("citymap")}));
}

void tst_Install::sheetsBesideTheViewer()
{
    const QStringList expected = sheetNames();
    const QDir pictures(installed(QStringLiteral("lib/citymap/Pictures")));
    // The listing takes in folders as well as files and must match exactly, so an extra entry
    // fails as much as a missing sheet. It is read through the viewer's link, which has to resolve
    // for this to work.
    QCOMPARE(pictures.entryList(QDir::NoDotAndDotDot | QDir::AllEntries), expected);
    for (const QString &name : expected) {
        QImageReader sheet(pictures.filePath(name));
        QCOMPARE(sheet.format(), QByteArray("jpeg"));
        // Every sheet holds the whole grid: four columns of 410 from x 75, three rows of 370 from y 50.
        const QSize size = sheet.size();
        // The least size comes to 75 + 1640 = 1715 by 50 + 1110 = 1160 pixels. A size that cannot
        // be read is -1 by -1 and fails here too.
        QVERIFY2(size.width() >= 75 + 4 * 410 && size.height() >= 50 + 3 * 370, qPrintable(name));
    }
}

// Goes through the lines remembering the last group header seen and keeps the keys under the one
// wanted. A file that cannot be opened gives an empty map as well, and a repeated key keeps its
// last value.
QHash<QString, QString> tst_Install::desktopKeys() const
{
    QFile file(installed(QStringLiteral("share/applications/citymap.desktop")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(file.readAll());
    // The decoder records an error while it converts, so it can be asked only after the text has
    // been built.
    if (utf8.hasError())
        return {};
    QHash<QString, QString> keys;
    QString group;
    for (const QString &line : text.split(u'\n')) {
        if (line.startsWith(u'[')) {
            // The header is kept whole, brackets included, and so must match the line exactly. A
            // localized key such as Name[ru] has its bracket later in the line and is not taken
            // for a header.
            group = line;
        } else if (group == QStringLiteral("[Desktop Entry]") && line.contains(u'=') &&
                   !line.startsWith(u'#')) {
            // The line is cut at the first equals sign only, so a value may contain more of them:
            // "Exec=a --b=c" gives the key Exec and the value "a --b=c".
            keys.insert(line.section(u'=', 0, 0).trimmed(), line.section(u'=', 1).trimmed());
        }
    }
    return keys;
}

// Installs twice into a prefix of its own, since it plants files that would upset the tests
// reading m_prefix. Between the two runs it changes a sheet the first run made, which covers both
// ways a file can come to be the user's.
void tst_Install::installLeavesOthersSheetsAlone()
{
    // Sheets of the user's own in the prefix stay, whether the install never made the file or made it and
    // the user changed it since; the install says so once.
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    const QString pictures = prefix.filePath(QStringLiteral("share/citymap/Pictures"));
    QVERIFY(QDir().mkpath(pictures));
    // True only when the file opened and took all the bytes. The file closes as the lambda
    // returns, so the contents are on disk before the install starts.
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // A file that cannot be read gives empty bytes, which do not match the texts planted here.
    const auto read = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // 07.jpg collides with a sheet the install brings, so it has to be both kept and reported.
    // 31.jpg has to be kept too, but the expected message does not list it.
    QVERIFY(write(pictures + QStringLiteral("/07.jpg"), "the user's sheet 7"));
    QVERIFY(write(pictures + QStringLiteral("/31.jpg"), "the user's sheet 31"));
    // Runs the install and returns all it printed. The channels are merged so that the message is
    // found whichever stream it goes to; a nonzero exit returns a word that contains none of the
    // expected messages.
    const auto install = [&] {
        QProcess cmake;
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        cmake.start(QStringLiteral(CITYMAP_CMAKE),
                    {QStringLiteral("--install"), QStringLiteral(CITYMAP_BUILD_DIR),
                     QStringLiteral("--prefix"), prefix.path()});
        cmake.waitForFinished(-1);
        return cmake.exitCode() == 0 ? QString::fromLocal8Bit(cmake.readAll()) : QStringLiteral("failed");
    };
    QString log = install();
    // The count catches a message repeated for each file, which the contains() check below would
    // let through.
    QCOMPARE(log.count(QStringLiteral("Left alone")), 1);
    QVERIFY2(log.contains(QStringLiteral("Left alone 1 file(s) in ") + pictures +
                          QStringLiteral(" that no install of citymap made: 07.jpg\n")),
             qPrintable(log));
    QCOMPARE(read(pictures + QStringLiteral("/07.jpg")), QByteArray("the user's sheet 7"));
    QCOMPARE(read(pictures + QStringLiteral("/31.jpg")), QByteArray("the user's sheet 31"));
    // Nothing was planted under 08.jpg, so the install must deliver it even though its neighbour
    // 07.jpg was left alone.
    const QString built = QStringLiteral(CITYMAP_BUILD_DIR "/bin/Pictures/08.jpg");
    QCOMPARE(read(pictures + QStringLiteral("/08.jpg")), read(built));

    // Now 08.jpg is a file the install made and the user then changed. The second run has to
    // notice that and name it next to 07.jpg, making two files.
    QVERIFY(write(pictures + QStringLiteral("/08.jpg"), "the user's sheet 8"));
    log = install();
    QVERIFY2(log.contains(QStringLiteral("Left alone 2 file(s) in ") + pictures +
                          QStringLiteral(" that no install of citymap made: 07.jpg, 08.jpg\n")),
             qPrintable(log));
    QCOMPARE(read(pictures + QStringLiteral("/08.jpg")), QByteArray("the user's sheet 8"));
    // 09.jpg was installed by the first run and not touched since, so it must not be reported and
    // still equals the built sheet.
    QCOMPARE(read(pictures + QStringLiteral("/09.jpg")),
             read(QStringLiteral(CITYMAP_BUILD_DIR "/bin/Pictures/09.jpg")));
}

void tst_Install::desktopEntry()
{
    const QHash<QString, QString> keys = desktopKeys();
    QVERIFY2(!keys.isEmpty(), "no [Desktop Entry] group in UTF-8");
    QCOMPARE(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
    // The sample city's name, or where the build is made on a map of its own that map's caption.
    QCOMPARE(keys.value(QStringLiteral("Name")), SampleLines::BuiltIn
                                                     ? QStringLiteral("Карта города Примерска")
                                                     : QString::fromUtf16(MapCaption));
    QCOMPARE(keys.value(QStringLiteral("Terminal")), QStringLiteral("false"));
    // The entry starts the installed viewer once the prefix's bin is on the PATH, and names its icon.
    const QString program = keys.value(QStringLiteral("Exec")).section(u' ', 0, 0);
    // The search is confined to the prefix's bin, so a citymap installed elsewhere on the machine
    // cannot satisfy it. Arguments after the program name in Exec were cut off at the first space.
    QCOMPARE(QStandardPaths::findExecutable(program, {installed(QStringLiteral("bin"))}),
             installed(QStringLiteral("bin/citymap")));
    const QString icon = keys.value(QStringLiteral("Icon"));
    QVERIFY(
        QFileInfo::exists(installed(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(icon))));
    // The window's class, which docks match to the entry.
    QCOMPARE(keys.value(QStringLiteral("StartupWMClass")), QStringLiteral("citymap"));
    // Lists in desktop entries end with a semicolon, so "Education;Geography;" would split into
    // three parts, the last one empty, without SkipEmptyParts.
    const QStringList categories = keys.value(QStringLiteral("Categories")).split(u';', Qt::SkipEmptyParts);
    QVERIFY(categories.contains(QStringLiteral("Education")));
    QVERIFY(categories.contains(QStringLiteral("Geography")));
}

void tst_Install::desktopEntryValidates()
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        QSKIP("desktop-file-validate (Debian package desktop-file-utils) is not installed");
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(validator, {installed(QStringLiteral("share/applications/citymap.desktop"))});
    QVERIFY(validate.waitForFinished(-1));
    const QByteArray output = validate.readAll();
    // Output must be empty as well, so a remark printed along with a zero exit status fails the
    // test. The merged channels make sure it is seen on either stream.
    QVERIFY2(validate.exitCode() == 0 && output.isEmpty(), output.constData());
}

void tst_Install::icon()
{
    QFile file(installed(QStringLiteral("share/icons/hicolor/scalable/apps/citymap.svg")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader svg(&file);
    QVERIFY(svg.readNextStartElement());
    QCOMPARE(svg.name(), QStringLiteral("svg"));
    QCOMPARE(svg.namespaceUri(), QStringLiteral("http://www.w3.org/2000/svg"));
    // A scalable icon is drawn square.
    const QStringList box = svg.attributes().value(QStringLiteral("viewBox")).toString().split(u' ');
    // Checked before the indexing below. A box of "0 0 128 128" splits into four parts, of which
    // the last two are the width and height; they are compared as text.
    QCOMPARE(box.size(), 4);
    QCOMPARE(box[2], box[3]);
    // The reader finds errors only as far as it has read, so the whole file is gone through before
    // asking for one. atEnd() also turns true at an error, which ends the loop.
    while (!svg.atEnd())
        svg.readNext();
    QVERIFY2(!svg.hasError(), qPrintable(svg.errorString()));
}

void tst_Install::iconSizes_data()
{
    QTest::addColumn<int>("size");
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%d", size) << size;
}

// Checks one PNG for its pixel size and samples three points, to see that the drawing fills the
// square at that scale.
void tst_Install::iconSizes()
{
    QFETCH(int, size);
    const QString path = installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/citymap.png").arg(size));
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage image = reader.read();
    // An image that failed to load is null and has size 0 by 0, so it stops here, before pixels
    // are looked up.
    QCOMPARE(image.size(), QSize(size, size));
    QVERIFY(image.hasAlphaChannel());
    // Drawn from the SVG (a 128 unit square): its corner is clear, the middle of the folded sheet
    // (64, 80) and the pin (66, 40) are solid.
    const auto at = [&](int x, int y) { return image.pixelColor(x * size / 128, y * size / 128); };
    // Points are given in the drawing's units and scaled down with integer division: at size 16,
    // (64, 80) becomes pixel (8, 10) and (66, 40) becomes (8, 5).
    QCOMPARE(at(0, 0).alpha(), 0);
    QCOMPARE(at(64, 80).alpha(), 255);
    QCOMPARE(at(66, 40).alpha(), 255);
    // A ratio is asked for instead of an exact colour, which leaves room for shades to differ
    // between sizes.
    QVERIFY2(at(66, 40).red() > 2 * at(66, 40).blue(), "the pin is red");
}

// Collects the texts of the root's direct children into a map first and compares them afterwards,
// so the order of elements in the file does not matter.
void tst_Install::metainfo()
{
    const QString path = installed(QStringLiteral("share/metainfo/io.github.citymap.citymap.metainfo.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name(), QStringLiteral("component"));
    // The texts of the component's elements, the first of each name; "@en" marks the English ones.
    QHash<QString, QString> texts;
    texts.insert(QStringLiteral("component type"), xml.attributes().value(QStringLiteral("type")).toString());
    // Each pass handles one child of the component. readElementText below reads up to that child's
    // end tag, so the next call finds its sibling, and the loop ends at the component's own end
    // tag or at an error.
    while (xml.readNextStartElement()) {
        const QString lang = xml.attributes().value(QStringLiteral("xml:lang")).toString();
        // The language becomes part of the key, so an English name is stored as component/name@en
        // and the one without a language as component/name.
        const QString key =
            QStringLiteral("component/") + xml.name().toString() + (lang.isEmpty() ? QString() : u'@' + lang);
        // Elements such as a description hold further elements, which the reader would treat as an
        // error without IncludeChildElements. simplified() removes line breaks and indentation.
        const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
        // insert() would replace the earlier text, so without this test the last element of a name
        // would win.
        if (!texts.contains(key))
            texts.insert(key, text);
    }
    // Malformed XML also ends the loop above, so this comes before the comparisons to report the
    // real cause instead of a missing text.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(texts.value(QStringLiteral("component type")), QStringLiteral("desktop-application"));
    // The file is named for its id, and launches the installed desktop entry.
    QCOMPARE(texts.value(QStringLiteral("component/id")) + QStringLiteral(".metainfo.xml"),
             QFileInfo(path).fileName());
    QCOMPARE(texts.value(QStringLiteral("component/launchable")), QStringLiteral("citymap.desktop"));
    QVERIFY(QFileInfo::exists(installed(QStringLiteral("share/applications/citymap.desktop"))));
    QCOMPARE(texts.value(QStringLiteral("component/project_license")), QStringLiteral("MIT"));
    // Russian, as the desktop entry, with the English beside it.
    QCOMPARE(texts.value(QStringLiteral("component/name")), SampleLines::BuiltIn
                                                                ? QStringLiteral("Карта города Примерска")
                                                                : QString::fromUtf16(MapCaption));
    QCOMPARE(texts.value(QStringLiteral("component/summary")),
             QStringLiteral("Найти улицу по части названия и показать её на листах карты"));
    // A map of one's own has no English name to give.
    QCOMPARE(texts.value(QStringLiteral("component/name@en")),
             SampleLines::BuiltIn ? QStringLiteral("Primersk City Map") : QString());
    QCOMPARE(texts.value(QStringLiteral("component/summary@en")),
             QStringLiteral("Find a street by part of its name and show it on the map sheets"));
}

void tst_Install::metainfoValidates()
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    if (validator.isEmpty())
        QSKIP("appstreamcli (Debian package appstream) is not installed");
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    // --no-net keeps the result independent of the network, and --pedantic asks for the finest
    // remarks. Unlike the desktop entry's test, this one judges by the exit status alone; the
    // output is for the failure message.
    validate.start(validator,
                   {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--pedantic"),
                    installed(QStringLiteral("share/metainfo/io.github.citymap.citymap.metainfo.xml"))});
    QVERIFY(validate.waitForFinished(-1));
    QVERIFY2(validate.exitStatus() == QProcess::NormalExit && validate.exitCode() == 0,
             validate.readAll().constData());
}

// Callers should look at warnings before the text: when man fails, the text is empty and warnings
// says why.
QString tst_Install::renderedManPage(const QString &file, QString *warnings)
{
    QProcess man;
    auto environment = QProcessEnvironment::systemEnvironment();
    // The width and locale are fixed so that line breaks and characters do not vary with the
    // environment the tests are run from.
    environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    man.setProcessEnvironment(environment);
    // -l takes the argument as a file, so the installed page is shown and not one of the same name
    // from the system. cat as the pager keeps man from waiting for a key.
    man.start(QStringLiteral("man"),
              {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"),
               QStringLiteral("-P"), QStringLiteral("cat"), QStringLiteral("-l"), file});
    // There is no time limit, so waitForFinished() returns false when man could not be started.
    if (!man.waitForFinished(-1) || man.exitCode() != 0) {
        *warnings = QStringLiteral("man failed: ") + QString::fromUtf8(man.readAllStandardError());
        return QString();
    }
    *warnings = QString::fromUtf8(man.readAllStandardError());
    // Bold and underlined text comes with backspaces when the output is not a terminal.
    static const QRegularExpression overstrike(QStringLiteral(".\b"));
    // A bold N arrives as N, backspace, N and an underlined one as underscore, backspace, N;
    // dropping each character with the backspace after it leaves a single N. The pattern holds a
    // real backspace character: written as a regex \b it would mean a word boundary.
    return QString::fromUtf8(man.readAllStandardOutput()).remove(overstrike);
}

void tst_Install::manPages_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("nameLine");
    QTest::addColumn<QStringList>("sections");
    QTest::newRow("citymap") << "citymap"
                             << "citymap - street index and sheet viewer for a scanned city map"
                             << QStringList{"SYNOPSIS", "DESCRIPTION", "FILES", "SEE ALSO"};
    QTest::newRow("citymap-check") << "citymap-check"
                                   << "citymap-check - check a gazetteer and map sheets for citymap"
                                   << QStringList{"SYNOPSIS", "OPTIONS", "EXIT STATUS", "SEE ALSO"};
    QTest::newRow("citymap-fit") << "citymap-fit"
                                 << "citymap-fit - fit a scanned map sheet onto the citymap grid"
                                 << QStringList{"SYNOPSIS", "OPTIONS", "EXIT STATUS", "SEE ALSO"};
    // This row is present in every build; manPages skips it where the page was not installed.
    QTest::newRow("citymap-ocr") << "citymap-ocr"
                                 << "citymap-ocr - read a citymap gazetteer's links from its map sheets"
                                 << QStringList{"SYNOPSIS", "OPTIONS", "FILES", "EXIT STATUS", "SEE ALSO"};
}

void tst_Install::manPages()
{
    QFETCH(QString, page);
    QFETCH(QString, nameLine);
    QFETCH(QStringList, sections);
    if (QStandardPaths::findExecutable(QStringLiteral("man")).isEmpty())
        QSKIP("man (Debian package man-db) is not installed");
    const QString file = installed(QStringLiteral("share/man/man1/%1.1.gz").arg(page));
    // Only this page may be missing. For the other three an absent file fails at the open below.
    if (page == QLatin1String("citymap-ocr") && !QFile::exists(file))
        QSKIP("citymap-ocr is built only where libtesseract is (libtesseract-dev)");
    QFile gz(file);
    QVERIFY(gz.open(QIODevice::ReadOnly));
    QCOMPARE(gz.read(2), QByteArray("\x1f\x8b")); // gzip, as Debian keeps manual pages
    QString warnings;
    const QString text = renderedManPage(file, &warnings);
    // Comes first because a failed man leaves the text empty, and the checks below would then
    // blame the page's contents.
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings));
    QVERIFY2(text.contains(nameLine), qPrintable(text));
    // A heading has to fill an unindented line by itself, so the same words inside a paragraph do
    // not count.
    for (const QString &section : sections)
        QVERIFY2(text.contains(u'\n' + section + u'\n'), qPrintable(section));
    // The page says which version it describes: the one built.
    QVERIFY2(text.contains(QStringLiteral("citymap " CITYMAP_VERSION)), qPrintable(text.right(200)));
}

// Takes the option names from the tool's own --help output, so an option added to the tool without
// a word in its manual page fails here with no list to maintain.
void tst_Install::checkToolManPageNamesEveryOption()
{
    if (QStandardPaths::findExecutable(QStringLiteral("man")).isEmpty())
        QSKIP("man (Debian package man-db) is not installed");
    QProcess help;
    help.start(installed(QStringLiteral("bin/citymap-check")), {QStringLiteral("--help")});
    QVERIFY(help.waitForFinished(-1));
    QCOMPARE(help.exitCode(), 0);
    const QString options = QString::fromUtf8(help.readAllStandardOutput());
    QString warnings;
    const QString page =
        renderedManPage(installed(QStringLiteral("share/man/man1/citymap-check.1.gz")), &warnings);
    // An option counts at the start of the text or after white space or a comma: "-p, --pictures"
    // gives both names, while the hyphen in "built-in" is passed over.
    static const QRegularExpression option(QStringLiteral(R"((?:^|[\s,])(--?[\w-]+))"));
    QStringList named;
    // Only the text after the "Options:" heading is searched, which leaves out the usage line
    // before it.
    for (auto match = option.globalMatch(options.section(QStringLiteral("Options:"), 1)); match.hasNext();)
        named << match.next().captured(1);
    // Guards the loop below, which would pass without checking anything if the help text changed
    // and no names were found.
    QVERIFY(named.contains(QStringLiteral("--pictures")));
    for (const QString &name : std::as_const(named))
        QVERIFY2(page.contains(name), qPrintable(name + QStringLiteral(" is not in the manual")));
}

// Paths are written with the marks @prefix@ and @empty@, which checkToolExitStatus replaces, since
// the empty folder is created anew for each row. A row with an empty error column leaves stderr
// unchecked.
void tst_Install::checkToolExitStatus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("manual"); // how the manual's EXIT STATUS section says it
    QTest::addColumn<QString>("error");  // what it says on stderr, if anything is checked
    QTest::newRow("the built-in gazetteer and sheets")
        << QStringList{"--pictures", "@prefix@/share/citymap/Pictures"} << 0 << "0 Everything holds."
        << "";
    // The folder can be read but holds no sheets, so this is a violation with status 1. The
    // missing folder further down is a wrong argument with status 2.
    QTest::newRow("sheets missing") << QStringList{"--pictures", "@empty@"} << 1
                                    << "1 There is at least one violation; each is printed."
                                    << "";
    const QString cannotRead =
        QStringLiteral("2 The command line is wrong or a given file or folder cannot be read.");
    QTest::newRow("unknown option") << QStringList{"--sheets"} << 2 << cannotRead << "";
    QTest::newRow("missing file") << QStringList{"--streets", "@empty@/streets.txt"} << 2 << cannotRead << "";
    QTest::newRow("missing pictures folder")
        << QStringList{"--pictures", "@empty@/Pictures"} << 2 << cannotRead
        << "citymap-check: cannot read the pictures folder @empty@/Pictures: no such folder\n";
    QTest::newRow("pictures folder a file")
        << QStringList{"--pictures", "@empty@/file"} << 2 << cannotRead
        << "citymap-check: cannot read the pictures folder @empty@/file: not a folder\n";
}

// Checks the tool's behaviour first and the manual's wording second, so that without man only the
// second half is lost.
void tst_Install::checkToolExitStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, manual);
    QFETCH(QString, error);
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    arguments.replaceInStrings(QStringLiteral("@prefix@"), m_prefix.path());
    arguments.replaceInStrings(QStringLiteral("@empty@"), empty.path());
    // Serves the row that passes a file where a folder is expected; the other rows do not use it.
    QVERIFY(writeFile(empty.filePath(QStringLiteral("file")), "not a folder"));
    QProcess check;
    check.start(installed(QStringLiteral("bin/citymap-check")), arguments);
    QVERIFY(check.waitForFinished(-1));
    // An exit code means something only after a normal exit, so a crash has to be ruled out before
    // comparing it.
    QCOMPARE(check.exitStatus(), QProcess::NormalExit);
    QCOMPARE(check.exitCode(), status);
    if (!error.isEmpty())
        QCOMPARE(QString::fromUtf8(check.readAllStandardError()),
                 error.replace(QStringLiteral("@empty@"), empty.path()));

    if (QStandardPaths::findExecutable(QStringLiteral("man")).isEmpty())
        QSKIP("man (Debian package man-db) is not installed");
    QString warnings;
    const QString page =
        renderedManPage(installed(QStringLiteral("share/man/man1/citymap-check.1.gz")), &warnings);
    // Cuts out the text between the two headings, so a sentence found elsewhere in the page does
    // not count. Without an EXAMPLES heading the section would run to the end of the page.
    const QString section =
        page.section(QStringLiteral("\nEXIT STATUS\n"), 1).section(QStringLiteral("\nEXAMPLES\n"), 0, 0);
    // man indents and wraps the text, so runs of white space are reduced to one space. That joins
    // the status number and its sentence as the rows spell them, as in "0 Everything holds."
    QVERIFY2(section.simplified().contains(manual), qPrintable(section));
}

void tst_Install::installedCheckToolRuns()
{
    // Away from the build tree, the installed tool finds its libraries and checks the built-in gazetteer
    // against the installed sheets, reached through the viewer's Pictures link.
    QProcess check;
    // From the root folder, nothing can be found by a path relative to the build tree.
    check.setWorkingDirectory(QDir::rootPath());
    check.start(installed(QStringLiteral("bin/citymap-check")),
                {QStringLiteral("--pictures"), installed(QStringLiteral("lib/citymap/Pictures"))});
    QVERIFY(check.waitForFinished(-1));
    QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0,
             check.readAllStandardError().constData());
    // The exit status alone would not show how many sheets were looked at, so the number printed
    // must equal the number of sheets expected.
    QVERIFY(check.readAllStandardOutput().contains(
        QStringLiteral("sheets: %1 ok").arg(sheetNames().size()).toUtf8()));
}

// The rows imitate lines of readelf output, so the parsing and the judging of entries are tested
// without needing executables built with such paths.
void tst_Install::searchPathEntries_data()
{
    QTest::addColumn<QString>("dynamicSection");
    QTest::addColumn<QStringList>("unsafe");
    // A needed library also stands in brackets, but it is no search path and must yield no
    // entries.
    QTest::newRow("none") << " 0x0000000000000001 (NEEDED)  Shared library: [libQt6Core.so.6]\n"
                          << QStringList{};
    // Three colons separate four entries, all empty; each is reported, as the text (empty) so that
    // it shows in a message.
    QTest::newRow("empty entries") << " 0x000000000000001d (RUNPATH)            Library runpath: [:::]\n"
                                   << QStringList{"(empty)", "(empty)", "(empty)", "(empty)"};
    // The colon at the end opens one more entry, an empty one, while the folder before it is
    // accepted.
    QTest::newRow("an empty entry after a folder")
        << " 0x000000000000001d (RUNPATH)            Library runpath: [/opt/qt/lib:]\n"
        << QStringList{"(empty)"};
    QTest::newRow("relative") << " 0x000000000000000f (RPATH)   Library rpath: [.:lib:/usr/lib]\n"
                              << QStringList{".", "lib"};
    // $ORIGIN stands for the executable's own folder, so the entry does not depend on the current
    // folder although it does not begin with a slash.
    QTest::newRow("absolute and the executable's folder")
        << " 0x000000000000001d (RUNPATH)   Library runpath: [/opt/qt/lib:$ORIGIN/../lib]\n"
        << QStringList{};
}

// Fills the entries from the row's text directly, so unlike searchPath it runs even where readelf
// is absent.
void tst_Install::searchPathEntries()
{
    QFETCH(QString, dynamicSection);
    QFETCH(QStringList, unsafe);
    SearchPath path;
    path.entries = SearchPath::entriesIn(dynamicSection);
    QCOMPARE(path.unsafe(), unsafe);
}

// Paths in the build tree are given in full and installed ones relative to the prefix; isInstalled
// tells searchPath which kind it has and which rule to apply.
void tst_Install::searchPath_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<bool>("isInstalled");
    QTest::newRow("viewer, build tree") << CITYMAP_BUILD_DIR "/bin/citymap" << false;
    QTest::newRow("check tool, build tree") << CITYMAP_BUILD_DIR "/bin/citymap-check" << false;
    QTest::newRow("this test") << QCoreApplication::applicationFilePath() << false;
    QTest::newRow("viewer, installed") << "lib/citymap/citymap" << true;
    QTest::newRow("check tool, installed") << "bin/citymap-check" << true;
    QTest::newRow("fit tool, installed") << "bin/citymap-fit" << true;
}

void tst_Install::searchPath()
{
    QFETCH(QString, executable);
    QFETCH(bool, isInstalled);
    if (QStandardPaths::findExecutable(QStringLiteral("readelf")).isEmpty())
        QSKIP("readelf (Debian package binutils) is not installed");
    const SearchPath path = SearchPath::of(isInstalled ? installed(executable) : executable);
    // Has to come first: after a failed read, an empty list of entries would say nothing about the
    // executable.
    QVERIFY2(path.read, qPrintable(path.error));
    // An empty or relative entry makes the loader look in the current folder first.
    QVERIFY2(path.unsafe().isEmpty(), qPrintable(path.unsafe().join(u' ')));
    // Installed, every library is the system's: no search path at all.
    if (isInstalled)
        QVERIFY2(path.entries.isEmpty(), qPrintable(path.entries.join(u':')));
}

// Creates a QCoreApplication, so the tests run without a display; reading images and their pixels
// does not need one. The moc output is included below because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(tst_Install)
#include "tst_install.moc"
