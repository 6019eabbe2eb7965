/*
 * Runs citymap-check on small maps built in temporary folders and compares its exit code, its
 * output and the report it writes with expected values. A typical test sets up a map, adds sheets,
 * passes the map's options and a report folder to the program, then looks at the result through
 * helpers that read, list or identify files. Two tests call ReportWriter in this process instead,
 * and one checks the cell geometry alone. No state is shared between tests, so they can run in any
 * order. The program must already be built in ../bin beside the folder of this test.
 */
#include "cp1251.h"
#include "filebytes.h"
#include "mapgeometry.h"
#include "openednames.h"
#include "reportwriter.h"
#include "sheetfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What is left of one finished process. The defaults are also what a caller gets when the process
// did not end normally.
struct Run
{
    // Stays -1 when the program did not start, ran out of time or crashed. The tests expect 0, 1
    // or 2, so such a run fails them.
    int exitCode = -1;
    QString out;
    QString err;
};

/// Runs citymap-check; with `maxFileBytes`, a file it writes may have no more bytes than that.
Run runCheck(const QStringList &arguments, rlim_t maxFileBytes = RLIM_INFINITY)
{
    QProcess process;
    if (maxFileBytes != RLIM_INFINITY) {
        // The modifier runs in the child between fork and exec, so the limit never applies to the
        // test process, which still has files of its own to write.
        process.setChildProcessModifier([maxFileBytes] {
            // Soft and hard limit are the same, so an unprivileged child cannot raise its limit
            // again.
            const rlimit limit{maxFileBytes, maxFileBytes};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // An ignored signal stays ignored across exec, whereas a handler function would be
            // reset there.
            std::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails instead of ending the process
        });
    }
    process.start(QCoreApplication::applicationDirPath() + "/../bin/citymap-check", arguments);
    Run run;
    // waitForFinished() also returns false when the program could not be started, so a missing
    // binary shows up as exit code -1 too.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The bytes of a line file: Windows-1251 text with CR LF after each line, the last one included. A
// line that cannot be encoded becomes a single "?", and an empty list gives an empty file.
QByteArray cp1251Lines(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += Cp1251::encode(line).value_or("?") + "\r\n";
    return bytes;
}

/// A map folder of one's own: streets.txt, links.txt and the sheets of `sheets` in Pictures/.
class MapFixture
{
public:
    // The members are constructed before this body runs, so m_dir already exists when the two
    // files are written into it.
    MapFixture(const QStringList &streets, const QStringList &links) : m_sheets(0)
    {
        writeFile(path("streets.txt"), cp1251Lines(streets));
        writeFile(path("links.txt"), cp1251Lines(links));
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // The reference is const and write() can be called through it, which lets tests add sheets to
    // a map they declare const.
    const SheetFixture &sheets() const { return m_sheets; }
    // Names all three inputs, so that a run does not fall back on the program's own map, as it
    // does in validPages() when they are left out. Callers append --report and --ocr.
    QStringList options() const
    {
        return {"--streets",       path("streets.txt"), "--links",
                path("links.txt"), "--pictures",        m_sheets.path()};
    }

private:
    // The folder is deleted with the fixture, so a map has to outlive the runs that read it.
    QTemporaryDir m_dir;
    SheetFixture m_sheets;
};

// Report pages are read as UTF-8, unlike the line files of the map, which are Windows-1251.
QString text(const QString &path)
{
    return QString::fromUtf8(readFile(path));
}

/// The file system's number of the file at `path`; 0 when there is none.
ino_t inode(const QString &path)
{
    // The keyword struct is required, because the function stat() hides the type of the same name.
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

/// The folder's entries, relative to it, sorted.
QStringList entries(const QString &folder)
{
    QStringList found;
    // Hidden is needed to list .citymap-report. Folders are listed as well as the files in them,
    // so a leftover empty folder is noticed too.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    // QDirIterator promises no order, and callers compare the list with a literal one or with an
    // earlier listing.
    found.sort();
    return found;
}

// A street line is key;name and a link line is key;sheet;row letter;column. Street 2 has two
// links, and the one on sheet 2 comes first; ocr() depends on that order.
const QStringList SmallStreets{"1;Садовая ул.", "2;Речной пер.", "3;Мостовая ул."};
const QStringList SmallLinks{"1;1;А;1", "2;2;Б;2", "2;1;В;3", "3;2;А;1"};

/// The small map with both of its sheets.
class SmallMap : public MapFixture
{
public:
    SmallMap() : MapFixture(SmallStreets, SmallLinks)
    {
        // Large enough for each linked cell: column 3 ends at 75 + 3 × 410 = 1305 of 1400 pixels,
        // and row В at 50 + 3 × 370 = 1160 of 1210.
        sheets().write(1, QSize(1400, 1210));
        sheets().write(2, QSize(1400, 1210));
    }
};

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot named without that ending.
class tst_Report : public QObject
{
    Q_OBJECT
private slots:
    void cellRect_data();
    void cellRect();
    void folder_data();
    void folder();
    void rerunReplacesWhole();
    void failedRunKeepsEarlierReport();
    void escaping();
    void missingSheet();
    void lineFileNotText();
    void mapOfOnesOwn();
    void sheetReadOnce();
    void sheetCopy();
    void ocr();
    void validPages();
    void ocrMalformed_data();
    void ocrMalformed();
};

void tst_Report::cellRect_data()
{
    QTest::addColumn<QString>("letter");
    QTest::addColumn<int>("kvadrat");
    QTest::addColumn<QRect>("expected");
    // А-1 sits at the margins, 75 across and 50 down. Each further column adds 410 and each
    // further row 370, so В-4 is at 75 + 3 × 410 = 1305 and 50 + 2 × 370 = 790.
    QTest::newRow("А-1") << "А" << 1 << QRect(75, 50, 410, 370);
    QTest::newRow("В-4") << "В" << 4 << QRect(1305, 790, 410, 370);
    QTest::newRow("Б-6") << "Б" << 6 << QRect(2125, 420, 410, 370);
    // A column below 1 is not clamped: 75 - 410 = -335, a cell to the left of the sheet.
    QTest::newRow("column 0") << "А" << 0 << QRect(-335, 50, 410, 370);
}

void tst_Report::cellRect()
{
    QFETCH(QString, letter);
    QFETCH(int, kvadrat);
    QFETCH(QRect, expected);
    QCOMPARE(MapGrid::cellRect(letter.front(), kvadrat), expected);
}

void tst_Report::folder_data()
{
    // What is in the place of the report's folder before the run; "-" for nothing.
    QTest::addColumn<QString>("before");
    // Whether the run is expected to write the report. If not, the message column holds a part of
    // the error text; otherwise it is empty.
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "-" << true << QString();
    QTest::newRow("missing with its parent") << "-/deeper" << true << QString();
    QTest::newRow("empty folder") << "empty" << true << QString();
    QTest::newRow("folder with a file of the user's")
        << "foreign" << false
        << "is not empty and holds no earlier report (it has no .citymap-report; it holds letter.txt)";
    QTest::newRow("foreign hidden file") << "hidden" << false << "holds no earlier report";
    QTest::newRow("a file") << "file" << false << "is not a folder";
    // An earlier report may be replaced only while it holds nothing but its own files, so one
    // added file is enough for a refusal.
    QTest::newRow("earlier report and a file of the user's")
        << "report+foreign" << false << "holds an earlier report and files it did not write (notes.txt)";
    // A file with the marker's name does not count by itself; its content here is the user's text,
    // and the folder must be refused.
    QTest::newRow("a marker of another kind") << "fake marker" << false << "holds no earlier report";
}

void tst_Report::folder()
{
    QFETCH(QString, before);
    QFETCH(bool, written);
    QFETCH(QString, message);
    const SmallMap map;
    QTemporaryDir parent;
    QString out = parent.filePath("out");
    // For "-/deeper" this gives out/deeper, whose parent does not exist either, so the run has to
    // create both folders.
    if (before.startsWith("-/"))
        out += before.mid(1);
    if (before == "empty")
        QVERIFY(QDir().mkdir(out));
    QString own; // the user's file
    if (before == "foreign" || before == "hidden" || before == "fake marker") {
        QVERIFY(QDir().mkdir(out));
        own = out + (before == "foreign"  ? "/letter.txt"
                     : before == "hidden" ? "/.settings"
                                          : "/.citymap-report");
        QVERIFY(writeFile(own, "the user's own\n"));
    } else if (before == "file") {
        own = out;
        QVERIFY(writeFile(own, "the user's own\n"));
    } else if (before == "report+foreign") {
        // A real first run makes the earlier report, so its marker lists the files actually
        // written; the user's file is added only afterwards.
        QCOMPARE(runCheck(map.options() + QStringList{"--report", out}).exitCode, 0);
        QVERIFY(writeFile(out + "/notes.txt", "the user's own\n"));
    }
    // Taken after the set-up and just before the run, so that a refused run can be held to leaving
    // exactly this listing.
    const QStringList beforeRun = entries(parent.path());
    const ino_t folderBefore = inode(out);

    const Run run = runCheck(map.options() + QStringList{"--report", out});
    if (written) {
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.endsWith("report: " + out + "/index.html\n"), qPrintable(run.out));
        QVERIFY(QFile::exists(out + "/index.html"));
        QVERIFY(QFile::exists(out + "/streets/3.html"));
        // The marker's first line identifies the report and the lines after it name the files
        // written, relative to the folder. Only the first line's position is checked.
        const QStringList marker = text(out + "/.citymap-report").split('\n', Qt::SkipEmptyParts);
        QCOMPARE(marker.value(0), "citymap-check report");
        QVERIFY(marker.contains("streets/2.html"));
        QVERIFY(marker.contains("sheets/01.jpg"));
        // An empty folder is written into, not replaced: it may be a mount point or the current folder.
        if (before == "empty")
            QCOMPARE(inode(out), folderBefore);
    } else {
        // Code 2 means that the run could not be carried out. Code 1, seen in other tests, means
        // that the check found violations, and the report is written all the same.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.startsWith("citymap-check: " + out + " "), qPrintable(run.err));
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        // Nothing of the user's changed, and nothing was left beside it.
        QCOMPARE(entries(parent.path()), beforeRun);
        if (!own.isEmpty())
            QCOMPARE(readFile(own), QByteArray("the user's own\n"));
    }
    // Only the report's folder is beside it: the temporary ones are gone.
    QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"out"});
}

void tst_Report::rerunReplacesWhole()
{
    QTemporaryDir parent;
    const QString out = parent.filePath("out");
    {
        // The block ends the first map's life, so its folder is gone before the second run. What
        // remains in the report has to stand on its own.
        const SmallMap map;
        QCOMPARE(runCheck(map.options() + QStringList{"--report", out}).exitCode, 0);
    }
    QVERIFY(QFile::exists(out + "/streets/3.html"));
    QVERIFY(QFile::exists(out + "/sheets/02.jpg"));
    // A smaller map: the earlier report's pages of street 3 and sheet 2 go with it.
    const MapFixture map({"1;Садовая ул.", "2;Речной пер."}, {"1;1;А;1", "2;1;В;3"});
    map.sheets().write(1, QSize(1400, 1210));
    const Run run = runCheck(map.options() + QStringList{"--report", out});
    QCOMPARE(run.exitCode, 0);
    // The full listing is compared, so a page left over from the larger map fails the test just as
    // a missing one does.
    QCOMPARE(entries(out),
             (QStringList{".citymap-report", "index.html", "sheets", "sheets/01.html", "sheets/01.jpg",
                          "streets", "streets/1.html", "streets/2.html", "style.css"}));
    QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"out"});
    // A third run over the second one's report is taken as well.
    QCOMPARE(runCheck(map.options() + QStringList{"--report", out}).exitCode, 0);
}

void tst_Report::failedRunKeepsEarlierReport()
{
    QTemporaryDir parent;
    const QString out = parent.filePath("out");
    const SmallMap map;
    QCOMPARE(runCheck(map.options() + QStringList{"--report", out}).exitCode, 0);
    const QStringList earlier = entries(out);
    const QByteArray index = readFile(out + "/index.html");
    // The style sheet, the first file written, is more than a kilobyte.
    const Run run = runCheck(map.options() + QStringList{"--report", out}, 1024);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith("citymap-check: cannot write "), qPrintable(run.err));
    QVERIFY2(run.err.contains("/style.css: "), qPrintable(run.err));
    // The listing shows that no file was lost or added, and the index's bytes show that it was not
    // rewritten before the failure.
    QCOMPARE(entries(out), earlier);
    QCOMPARE(readFile(out + "/index.html"), index);
    QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"out"});

    // An empty folder is empty again.
    const QString empty = parent.filePath("empty");
    QVERIFY(QDir().mkdir(empty));
    // The same limit stops this run at the style sheet too. Nothing half-written may stay, or the
    // next run would find a folder that is neither empty nor a report.
    QCOMPARE(runCheck(map.options() + QStringList{"--report", empty}, 1024).exitCode, 2);
    QCOMPARE(entries(empty), QStringList());
}

void tst_Report::escaping()
{
    // Names with markup, quotes and a character that is not text; the page shows them as text.
    const MapFixture map({"1;<script>alert(1)</script>", "2;Tom & \"Jerry\" <b>", QString("3;Tab\x01ул.")},
                         {"1;1;А;1", "2;1;Б;1", "3;1;ВГ;1"});
    // One sheet serves all three links. The letter ВГ is taken as row В, so the picture expected
    // for it is shifted by 75 and by 50 + 2 × 370 = 790.
    map.sheets().write(1, QSize(1400, 1210));
    QTemporaryDir out;
    // QTemporaryDir has created the folder. It is removed so that the run has to make it, and the
    // object still deletes the tree at the end.
    QVERIFY(QDir().rmdir(out.path()));
    QCOMPARE(runCheck(map.options() + QStringList{"--report", out.path()}).exitCode, 1);
    const QString index = text(out.filePath("index.html"));
    QVERIFY(index.contains("&lt;script&gt;alert(1)&lt;/script&gt;"));
    QVERIFY(index.contains("Tom &amp; &quot;Jerry&quot; &lt;b&gt;"));
    // The control character is expected as four visible characters, a backslash followed by x01.
    QVERIFY(index.contains("Tab\\x01ул."));
    QCOMPARE(index.count("<script>"), 1); // the filter's own
    const QString first = text(out.filePath("streets/1.html"));
    QVERIFY(first.contains("<title>&lt;script&gt;alert(1)&lt;/script&gt;</title>"));
    QVERIFY(first.contains("<h1 lang=\"ru\">&lt;script&gt;alert(1)&lt;/script&gt;</h1>"));
    // Without the closing bracket the search also covers a script element with attributes; a
    // street page has none at all.
    QVERIFY(!first.contains("<script"));
    QVERIFY(text(out.filePath("sheets/01.html")).contains("Tom &amp; &quot;Jerry&quot; &lt;b&gt;</a>"));
    // The viewer takes a row by the first character of its letter.
    QVERIFY(text(out.filePath("streets/3.html"))
                .contains("1 ВГ-1</a></h2>\n<div class=\"scroll\"><img class=\"cell\" "
                          "src=\"../sheets/01.jpg\" width=\"410\" height=\"370\" "
                          "style=\"object-position: -75px -790px\""));
    // The raw control character may not reach any of the three kinds of page that mention the
    // name.
    for (const char *page : {"index.html", "streets/3.html", "sheets/01.html"})
        QVERIFY2(!text(out.filePath(page)).contains(QChar(1)), page);
}

void tst_Report::missingSheet()
{
    // Sheet 2 is missing, sheet 3 is no JPEG, sheet 1 is too small for column 3.
    const MapFixture map({"1;Садовая ул.", "2;Речной пер."}, {"1;1;А;1", "1;2;Б;2", "2;3;А;1", "2;1;В;3"});
    // 1000 pixels hold columns 1 and 2, which end at 75 + 2 × 410 = 895. Column 3 starts there and
    // is cut off.
    map.sheets().write(1, QSize(1000, 1210));
    QVERIFY(writeFile(map.sheets().sheet(3), "not a JPEG at all"));
    QTemporaryDir out;
    const Run run = runCheck(map.options() + QStringList{"--report", out.path()});
    QCOMPARE(run.exitCode, 1);
    // The file name is built from the sheet number with two digits, so sheet 2 becomes 02.jpg.
    const QString missing = "the viewer says \"Не могу открыть файл " + map.sheets().path() + "/02.jpg\"";
    const QString street1 = text(out.filePath("streets/1.html"));
    // The anchor names row and column by number: Б is the second row, so Б-2 is r2c2.
    QVERIFY2(street1.contains("<h2><a href=\"../sheets/02.html#r2c2\">2 Б-2</a></h2>\n<p class=\"error\">" +
                              missing + "</p>"),
             qPrintable(street1));
    QVERIFY(street1.contains("object-position: -75px -50px"));
    QVERIFY(text(out.filePath("sheets/02.html")).contains(missing));
    // No copy is made of a sheet that is not there, and the pages show the error instead of a
    // picture.
    QVERIFY(!QFile::exists(out.filePath("sheets/02.jpg")));
    const QString index = text(out.filePath("index.html"));
    QVERIFY(index.contains(missing));
    // Links to missing or unreadable sheets are counted as well.
    QVERIFY(index.contains("<li>links: 4</li>"));
    // The 4 after the path is the line in links.txt, here that of "2;1;В;3".
    QVERIFY(index.contains("<h2>Violations</h2>\n<ul class=\"violations\">\n<li>" + map.path("links.txt") +
                           ":4: cell В-3 lies outside sheet " + map.sheets().sheet(1)));
    const QString street2 = text(out.filePath("streets/2.html"));
    // The text is matched only up to the number sign, so the test does not depend on which error
    // number the decoder gives.
    QVERIFY(street2.contains("the viewer says \"JPEG error #"));
    // Column 3 ends at 75 + 3 × 410 = 1305, past the sheet's 1000 pixels: the part there is shown.
    QVERIFY(street2.contains("The cell lies outside the sheet (1000 × 1210 pixels)."));
    // The shift is the cell's corner with the sign reversed: 75 + 2 × 410 = 895 and 50 + 2 × 370 =
    // 790.
    QVERIFY(street2.contains("object-position: -895px -790px"));
    const QString sheet1 = text(out.filePath("sheets/01.html"));
    QVERIFY(sheet1.contains("<b>1</b> А-1: <a href=\"../streets/1.html\" lang=\"ru\">Садовая ул.</a></li>"));
    QVERIFY(sheet1.contains("<b>2</b> В-3: <a href=\"../streets/2.html\" lang=\"ru\">Речной пер.</a> "
                            "<span class=\"error\">(outside the sheet)</span></li>"));
}

void tst_Report::lineFileNotText()
{
    // Streets in UTF-8: the check says so and goes no further; the index says the same, with no streets.
    const MapFixture map({}, {"1;1;А;1"});
    // Overwrites the empty streets.txt of the fixture with the literal as it stands in this
    // source, which is UTF-8, bypassing cp1251Lines().
    QVERIFY(writeFile(map.path("streets.txt"), "1;Садовая ул.\n"));
    QTemporaryDir out;
    QCOMPARE(runCheck(map.options() + QStringList{"--report", out.path()}).exitCode, 1);
    const QString index = text(out.filePath("index.html"));
    // The list of figures starts and ends with the violations, so no count of streets or links may
    // be given when the lines were not read.
    QVERIFY2(index.contains("<ul class=\"figures\">\n<li>violations: 1</li>\n</ul>\n<h2>Violations</h2>\n"
                            "<ul class=\"violations\">\n<li>" +
                            map.path("streets.txt") + ": UTF-8 text, not Windows-1251: convert it with"),
             qPrintable(index));
    // The list element itself stays in the page, only without items.
    QVERIFY(index.contains("<ul id=\"streets\" class=\"streets\">\n</ul>"));
}

void tst_Report::mapOfOnesOwn()
{
    // 40 sheets of 6 columns, 75 + 6 × 410 + 75 = 2610 pixels wide.
    QStringList streets;
    QStringList links;
    for (int n = 1; n <= 40; ++n) {
        // arg() replaces both places of %1 at once, so key and number in the name agree.
        streets << QString("%1;Улица %1").arg(n);
        // Spreads the links over rows and columns: for n = 7 the row is 7 % 3 = 1, Б, and the
        // column 7 % 6 + 1 = 2, giving "7;7;Б;2".
        links
            << QString("%1;%1;%2;%3").arg(n).arg(QString(MapGrid::RowLetters[size_t(n % 3)])).arg(n % 6 + 1);
    }
    // A second link for street 40 and for sheet 39. It makes 41 links in all and tests the order
    // on both pages.
    links << "40;39;А;6";
    const MapFixture map(streets, links);
    for (int n = 1; n <= 40; ++n)
        map.sheets().write(n, QSize(2610, 1210));
    QTemporaryDir out;
    const Run run = runCheck(map.options() + QStringList{"--report", out.path()});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains("sheets linked: 40, numbered 1 to 40\ncolumns: 1 to 6\n"), qPrintable(run.out));
    const QString street40 = text(out.filePath("streets/40.html"));
    // Street 40: sheet 40, row Б (40 % 3 = 1), column 5 (40 % 6 + 1); then 39 А-6.
    QVERIFY(street40.contains("<a href=\"../sheets/40.html#r2c5\">40 Б-5</a>"));
    QVERIFY(street40.contains("src=\"../sheets/40.jpg\" width=\"410\" height=\"370\" "
                              "style=\"object-position: -1715px -420px\""));
    // The cells follow the order of the link lines, not the sheet numbers: 40 Б-5 comes from the
    // loop and 39 А-6 was added after it.
    QVERIFY(street40.indexOf("40 Б-5") < street40.indexOf("39 А-6"));
    QVERIFY(street40.contains("style=\"object-position: -2125px -50px\""));
    // The last street has a link back to the one before it but none onward.
    QVERIFY(street40.contains("<a href=\"39.html\" rel=\"prev\">← Улица 39</a>"));
    QVERIFY(!street40.contains("rel=\"next\""));
    const QString sheet39 = text(out.filePath("sheets/39.html"));
    // These are the sheet's own pixels, while the boxes over it are given as percentages of them:
    // a cell is 410 / 2610 = 15.7088% wide and 370 / 1210 = 30.5785% high.
    QVERIFY(sheet39.contains("width=\"2610\" height=\"1210\""));
    // 39 А-1 is cell 1 (street 39: 39 % 3 = 0, 39 % 6 + 1 = 4: А-4), А-6 cell 2.
    QVERIFY(sheet39.contains(
        "<li id=\"r1c4\"><b>1</b> А-4: <a href=\"../streets/39.html\" lang=\"ru\">Улица 39</a></li>"));
    QVERIFY(sheet39.contains(
        "<li id=\"r1c6\"><b>2</b> А-6: <a href=\"../streets/40.html\" lang=\"ru\">Улица 40</a></li>"));
    // А-6 starts at 2125 of 2610 pixels across, row А at 50 of 1210 down.
    QVERIFY(sheet39.contains("<a class=\"box\" href=\"#r1c6\" style=\"left: 81.4176%; top: 4.1322%; "
                             "width: 15.7088%; height: 30.5785%\"><span>2</span></a>"));
    const QString index = text(out.filePath("index.html"));
    QCOMPARE(index.count("<li><a href=\"sheets/"), 40);
    // Sheet 40 has a single link, so this also checks the singular "1 link".
    QVERIFY(index.contains(
        "<li><a href=\"sheets/40.html\">Sheet 40</a> <span class=\"count\">1 link</span></li>"));
    QCOMPARE(index.count("<li><a href=\"streets/"), 40);
    // A sheet as the fixture writes it is copied byte for byte, not decoded and compressed again.
    QCOMPARE(readFile(out.filePath("sheets/07.jpg")), readFile(map.sheets().sheet(7)));
}

void tst_Report::sheetReadOnce()
{
    // Five cells of one sheet, and a sheet no link names: each file is opened once.
    QStringList links;
    // All five cells fit the sheet: column 5 ends at 75 + 5 × 410 = 2125 of 2200 pixels.
    for (int c = 1; c <= 5; ++c)
        links << QString("1;3;В;%1").arg(c);
    const MapFixture map({"1;Длинная ул."}, links);
    map.sheets().write(3, QSize(2200, 1210));
    map.sheets().write(4, QSize(2200, 1210));
    // Non-blocking, so that reading the events cannot hang once there are none left.
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(fd >= 0);
    // The watch is added after the sheets are written, so the fixture's own opens are not among
    // the events, and before the writer runs, so none of its opens is missed.
    QVERIFY(inotify_add_watch(fd, QFile::encodeName(map.sheets().path()).constData(), IN_OPEN) >= 0);
    QTemporaryDir out;
    // The writer is called directly because the watch sees opens by any process; a run of the
    // program could add those of its check.
    ReportWriter writer(QStringList({"1;Длинная ул."}), links, map.sheets().path());
    writer.write(out.path());
    QStringList opened = openedNames(fd);
    ::close(fd);
    // The order in which the writer opens the sheets is not part of the test.
    opened.sort();
    QCOMPARE(opened, (QStringList{"03.jpg", "04.jpg"}));
    QCOMPARE(text(out.filePath("streets/1.html")).count("<img class=\"cell\" src=\"../sheets/03.jpg\""), 5);
    QVERIFY(text(out.filePath("index.html"))
                .contains("<a href=\"sheets/04.html\">Sheet 4</a> <span class=\"count\">0 links</span>"));
}

void tst_Report::sheetCopy()
{
    // An Exif block (a browser would turn the picture by its orientation), a colour profile (it would
    // convert the colours by it) and a comment are left out of the copy; the rest is the file's own.
    const MapFixture map({"1;Садовая ул."}, {"1;1;А;1"});
    map.sheets().write(1, QSize(1400, 1210));
    // The file before anything is inserted, which is also what the copy must be at the end.
    const QByteArray plain = readFile(map.sheets().sheet(1));
    QVERIFY(plain.startsWith("\xFF\xD8"));
    // The length field 0x0010 counts itself and 14 bytes of data; with the two marker bytes that
    // makes 18. The size is passed because the data holds zero bytes, at which a plain C string
    // would end. The literal is split because the E of Exif would otherwise be read as part of the
    // hex escape before it.
    const QByteArray exif("\xFF\xE1\x00\x10"
                          "Exif\0\0MM\0\x2A\0\0\0\x08",
                          18);
    // Length 4 is the field itself and two bytes of data, so 6 bytes with the marker.
    const QByteArray icc("\xFF\xE2\x00\x04\x01\x02", 6);
    // Length 5 is the field itself and the three characters "hi" and line feed, so 7 bytes with
    // the marker.
    const QByteArray comment("\xFF\xFE\x00\x05hi\n", 7);
    // The first two blocks go right after the two-byte start marker. The next 18 bytes, the size
    // of a JFIF segment without a thumbnail, follow, and then the comment, so blocks have to be
    // dropped both before and after a segment that is kept.
    QVERIFY(writeFile(map.sheets().sheet(1),
                      plain.first(2) + exif + icc + plain.sliced(2, 18) + comment + plain.sliced(20)));
    QTemporaryDir out;
    ReportWriter(QStringList({"1;Садовая ул."}), QStringList({"1;1;А;1"}), map.sheets().path())
        .write(out.path());
    QCOMPARE(readFile(out.filePath("sheets/01.jpg")), plain);
}

void tst_Report::ocr()
{
    const SmallMap map;
    // Street 1 is read in 1 А-1; street 2 in 2 Б-2, not in 1 В-3 (read there as one of 3 and 4); street 3
    // in 2 А-1 only unmatched.
    QTemporaryDir ocrDir;
    // The columns are separated by tabs. The last row has an empty keys field, which still counts
    // as a column.
    QVERIFY(writeFile(ocrDir.filePath("proposals.tsv"),
                      "sheet\trow\tcolumn\tx\ty\twidth\theight\tangle\tconfidence\tstatus\tkeys\ttext\n"
                      "1\tА\t1\t120\t80\t140\t22\t0\t91\tsure\t1\tСадовая ул.\n"
                      "1\tВ\t3\t900\t800\t150\t22\t-12.5\t77.5\tone-of\t3,4\tРечн. пер\n"
                      "2\tБ\t2\t500\t450\t130\t20\t90\t88\tone-of\t2,3\tРечной пер.\n"
                      "2\tА\t1\t100\t60\t90\t20\t0\t30\tunmatched\t\tМост0вая у\n"));
    QTemporaryDir out;
    const Run run = runCheck(map.options() + QStringList{"--report", out.path(), "--ocr", ocrDir.path()});
    // Links that were not read do not affect the exit code; they are not violations.
    QCOMPARE(run.exitCode, 0);
    // The unread first, the order of the table kept among each.
    const QString street2 = text(out.filePath("streets/2.html"));
    // In links.txt street 2's Б-2 comes before В-3. On the page В-3 has to come first because it
    // was not read.
    const qsizetype unread = street2.indexOf("1 В-3</a> <span class=\"unread\">not read</span>");
    const qsizetype read = street2.indexOf("2 Б-2</a> <span class=\"read\">read</span>");
    // indexOf() gives -1 for text that is not found, so the first condition also rules out a
    // missing entry.
    QVERIFY2(unread > 0 && read > unread, qPrintable(street2));
    QVERIFY(text(out.filePath("streets/1.html")).contains("1 А-1</a> <span class=\"read\">read</span>"));
    QVERIFY(
        text(out.filePath("streets/3.html")).contains("2 А-1</a> <span class=\"unread\">not read</span>"));
    const QString index = text(out.filePath("index.html"));
    // Not read are 1 В-3 of street 2 and 2 А-1 of street 3. The 4 readings are the rows of the
    // table, the unmatched one included.
    QVERIFY(index.contains("<li>links not read by citymap-ocr: 2 of 4 (4 readings)</li>"));
    // The reading at 2 Б-2 offers keys 2 and 3; naming the link's key among several is enough to
    // count it as read.
    QVERIFY(index.contains("key 2, 2 links, <span class=\"unread\">1 not read</span>"));
    // The span closes directly after the link count, so a street whose links were all read gets no
    // further note.
    QVERIFY(index.contains("key 1, 1 link</span>"));
}

void tst_Report::validPages()
{
    if (QStandardPaths::findExecutable("tidy").isEmpty())
        QSKIP("tidy is not installed (scripts/setup test installs it)");
    // Names with markup, a missing sheet, a letter that names no row, a cell outside its sheet, marks.
    const MapFixture map({"1;<i>Садовая</i> & ул.", "2;\"Речной\" пер.", "2;Мостовая ул."},
                         {"1;1;А;1", "1;2;Г;2", "2;1;В;5", "3;3;Б;1"});
    // Column 5 starts at 75 + 4 × 410 = 1715, past the 1400 pixels, so В-5 is the cell outside its
    // sheet. Sheets 2 and 3 are not written.
    map.sheets().write(1, QSize(1400, 1210));
    QTemporaryDir ocrDir;
    QVERIFY(writeFile(ocrDir.filePath("proposals.tsv"),
                      "sheet\trow\tcolumn\tx\ty\twidth\theight\tangle\tconfidence\tstatus\tkeys\ttext\n"
                      "1\tА\t1\t120\t80\t140\t22\t0\t91\tsure\t1\t<i>Садовая</i>\n"));
    QTemporaryDir parent;
    QCOMPARE(runCheck(map.options() + QStringList{"--report", parent.filePath("own"), "--ocr", ocrDir.path()})
                 .exitCode,
             1);
    // Without the three map options the program checks its default map, which has to give no
    // violations.
    QCOMPARE(runCheck({"--report", parent.filePath("sample")}).exitCode, 0);
    QStringList pages;
    // entries() gives paths relative to the folder, so the folder is put in front again for tidy.
    for (const QString &page : entries(parent.filePath("own"))) {
        if (page.endsWith(".html"))
            pages << parent.filePath("own/" + page);
    }
    QCOMPARE(pages.size(), 6); // the index, two street pages (the last two streets share a key), three sheets
    // One page of each kind from the sample's report: the index, a street and a sheet.
    pages << parent.filePath("sample/index.html") << parent.filePath("sample/streets/1736.html")
          << parent.filePath("sample/sheets/14.html");
    for (const QString &page : std::as_const(pages)) {
        QProcess tidy;
        tidy.start("tidy", {"-q", "-e", page});
        QVERIFY(tidy.waitForFinished(60000));
        // tidy exits with 1 for warnings and 2 for errors, so a page with only a warning fails as
        // well. Its findings are on standard error.
        QVERIFY2(tidy.exitCode() == 0, qPrintable(page + ":\n" + tidy.readAllStandardError()));
    }
}

void tst_Report::ocrMalformed_data()
{
    QTest::addColumn<QByteArray>("tsv"); // "-" for no file at all
    QTest::addColumn<QString>("message");
    const QByteArray header =
        "sheet\trow\tcolumn\tx\ty\twidth\theight\tangle\tconfidence\tstatus\tkeys\ttext\n";
    QTest::newRow("missing") << QByteArray("-") << "proposals.tsv: there is no such file (citymap-ocr --out";
    QTest::newRow("empty") << QByteArray()
                           << "proposals.tsv:1: the first line is not the header (sheet row column";
    QTest::newRow("columns in another order")
        << QByteArray("row\tsheet\tcolumn\tx\ty\twidth\theight\tangle\tconfidence\tstatus\tkeys\ttext\n")
        << "proposals.tsv:1: the first line is not the header";
    QTest::newRow("a column short") << header + "1\tА\t1\t1\t1\t1\t1\t0\t90\tsure\t1\n"
                                    << "proposals.tsv:2: 11 columns, not 12";
    QTest::newRow("tab in the text") << header + "1\tА\t1\t1\t1\t1\t1\t0\t90\tsure\t1\tул\tx\n"
                                     << "proposals.tsv:2: 13 columns, not 12";
    QTest::newRow("row not a letter") << header + "1\tГ\t1\t1\t1\t1\t1\t0\t90\tsure\t1\tx\n"
                                      << "proposals.tsv:2: row \"Г\" is not one of А, Б, В";
    QTest::newRow("sheet not a number") << header + "x\tА\t1\t1\t1\t1\t1\t0\t90\tsure\t1\tx\n"
                                        << "proposals.tsv:2: sheet \"x\" is not a whole number";
    // Common number parsers accept "nan" as a floating-point value, so this word tests more than
    // letters would.
    QTest::newRow("angle not a number") << header + "1\tА\t1\t1\t1\t1\t1\tnan\t90\tsure\t1\tx\n"
                                        << "proposals.tsv:2: angle \"nan\" is not a number";
    QTest::newRow("confidence over 100") << header + "1\tА\t1\t1\t1\t1\t1\t0\t101\tsure\t1\tx\n"
                                         << "proposals.tsv:2: confidence 101 is outside 0 to 100";
    QTest::newRow("unknown status")
        << header + "1\tА\t1\t1\t1\t1\t1\t0\t90\tmaybe\t1\tx\n"
        << "proposals.tsv:2: status \"maybe\" is not one of sure, one-of, unmatched";
    // Status and keys have to agree: a sure reading needs at least one key, and an unmatched one
    // may have none.
    QTest::newRow("sure without keys") << header + "1\tА\t1\t1\t1\t1\t1\t0\t90\tsure\t\tx\n"
                                       << "proposals.tsv:2: a sure reading with no keys";
    QTest::newRow("unmatched with keys") << header + "1\tА\t1\t1\t1\t1\t1\t0\t90\tunmatched\t4\tx\n"
                                         << "proposals.tsv:2: an unmatched reading with keys";
    // The empty part between the two commas is an error and is not skipped.
    QTest::newRow("key not a number") << header + "1\tА\t1\t1\t1\t1\t1\t0\t90\tone-of\t1,,2\tx\n"
                                      << "proposals.tsv:2: key \"\" is not a whole number";
    // The byte 0xC0 is the letter А in Windows-1251 but cannot occur in UTF-8. The message gives
    // no line, as the whole file is refused.
    QTest::newRow("not UTF-8") << header + "1\t\xC0\t1\t1\t1\t1\t1\t0\t90\tsure\t1\tx\n"
                               << "proposals.tsv: not UTF-8 text";
}

void tst_Report::ocrMalformed()
{
    QFETCH(QByteArray, tsv);
    QFETCH(QString, message);
    // No sheets are written. Missing sheets alone would give exit code 1, so the 2 expected below
    // comes from the table.
    const MapFixture map(SmallStreets, SmallLinks);
    QTemporaryDir ocrDir;
    // For "-" the folder stays empty, which is the case of the missing table.
    if (tsv != "-")
        QVERIFY(writeFile(ocrDir.filePath("proposals.tsv"), tsv));
    QTemporaryDir parent;
    const QString out = parent.filePath("out");
    const Run run = runCheck(map.options() + QStringList{"--report", out, "--ocr", ocrDir.path()});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith("citymap-check: "), qPrintable(run.err));
    // The rows give the message from the file name on, and the folder in front of it is known only
    // here.
    QVERIFY2(run.err.contains(ocrDir.path() + "/" + message), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    // The parent folder has to be empty: the faulty table ends the run with neither a report
    // folder nor a temporary one left behind.
    QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

// This main function creates a QCoreApplication, which runCheck() needs to find the program's
// folder, and requires no display.
QTEST_GUILESS_MAIN(tst_Report)
#include "tst_report.moc"
