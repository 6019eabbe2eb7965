// The citymap-fit tool as an author runs it: its options and exit codes, the scans it reads, the
// sheet it writes, and sheets drawn otherwise than the sample city's.
#include "filebytes.h"
#include "fitscans.h"
#include "jpegdecoder.h"
#include "jpegwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// These tests run the built citymap-fit in a process of its own and judge it from outside, by exit
// code, printed text and the files it leaves. initTestCase() turns a sample sheet into a scan
// whose placement is known, and most tests feed that scan to the tool again; if the sample sheets
// are not there, the whole class is skipped. Where a grid must be found, the corners the tool
// prints are compared with the ones worked out from the placement. Exit code 0 stands for a sheet
// written, 1 for a grid not found, and 2 for arguments or files the tool refuses.
class tst_Fit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refused_data();
    void refused();
    void noGrid_data();
    void noGrid();
    void fewerColumnsThanTheSheetHas();
    void neverOverTheScan_data();
    void neverOverTheScan();
    void formats_data();
    void formats();
    void findings();
    void writtenForTheViewer();
    void drawnOtherwise_data();
    void drawnOtherwise();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QString m_scan; // sheet 14 at 0.8, turned 1.5°, as JPEG 85
    // The same scan before JPEG, with what cornersIn() needs to tell where a point of the sheet
    // lies in it. formats() stores its pixels in other file formats, so it must stay as
    // initTestCase() left it.
    FitScans::Scan m_made;
};

namespace {

struct Run
{
    // Stays -1 when the tool did not end by itself, so a comparison with 0, 1 or 2 fails instead
    // of passing by luck.
    int exitCode = -1;
    QString out;
    QString err;
};

// The tool inherits the test's own working directory, so callers hand over full paths made with
// path(). refused() needs relative names and starts its own process for that reason.
Run runFit(const QStringList &arguments)
{
    QProcess fit;
    fit.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/citymap-fit"), arguments);
    Run run;
    // False covers a tool that could not be started as well as one still running after two
    // minutes; a crash is caught by the exit status. In these cases the texts stay empty, and a
    // process still running is killed when fit is destroyed.
    if (!fit.waitForFinished(120000) || fit.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = fit.exitCode();
    run.out = QString::fromUtf8(fit.readAllStandardOutput());
    run.err = QString::fromUtf8(fit.readAllStandardError());
    return run;
}

/// The numbers of the "corners:" line of the findings.
QPolygonF printedCorners(const QString &out)
{
    // The multiline option lets ^ and $ match at the ends of a line; without it the pattern would
    // have to match the whole output, which has other lines too.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^corners: (\\S+) (\\S+) (\\S+) (\\S+)$"),
                           QRegularExpression::MultilineOption)
            .match(out);
    QPolygonF corners;
    // Without a match the loop never runs and the polygon comes back empty, which largestGap()
    // turns into a failure.
    for (int i = 1; m.hasMatch() && i <= 4; ++i) {
        const QStringList xy = m.captured(i).split(u',');
        corners.append(QPointF(xy.value(0).toDouble(), xy.value(1).toDouble()));
    }
    return corners;
}

// Compares corners with the same index, so both polygons must start at the same corner and go
// round the same way. The result is in the pixels of the scan when both hold scan positions.
double largestGap(const QPolygonF &a, const QPolygonF &b)
{
    // Polygons of different length count as hopelessly far apart: no corners printed against four
    // expected gives 1e9, which is over any tolerance used here.
    double gap = a.size() == b.size() ? 0 : 1e9;
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        gap = std::max(gap, std::hypot(a[i].x() - b[i].x(), a[i].y() - b[i].y()));
    return gap;
}

/// A sheet of `columns` columns drawn in a style of its own: land with blocks and streets, the lines
/// between the cells in `ink` `lineWidth` wide, a black frame `frameWidth` wide, numbers and letters in
/// the margins.
QImage drawnSheet(int columns, double frameWidth, const QColor &ink, double lineWidth)
{
    // Cells are 410 × 370 with three rows, hence 1110, and margins of 75 at the sides and 50 above
    // and below. Four columns give 1790 × 1210, the size of the sample sheets.
    const QRectF grid(75, 50, 410.0 * columns, 1110);
    QImage sheet(150 + 410 * columns, 1210, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(grid, QColor(0xf2, 0xee, 0xe2));
    // Keeps blocks and streets that start near an edge from running into the white margins.
    painter.setClipRect(grid);
    // A fixed seed makes the picture the same on each run, so a failure can be repeated; adding
    // the column count gives each width its own pattern.
    quint32 seed = 12345u + quint32(columns);
    // A linear congruential generator that relies on unsigned 32-bit wrap-around. The low 8 bits
    // are dropped because they repeat after short periods in such a generator, which would show in
    // next(2). The result runs from 0 to range - 1.
    const auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(range));
    };
    for (int i = 0; i < 40 * columns; ++i)
        painter.fillRect(QRectF(grid.left() + next(int(grid.width())), grid.top() + next(1110), 30 + next(60),
                                30 + next(50)),
                         QColor(0xe0, 0xd4, 0xbc));
    // Streets: a white way between two grey edges, running part of the way across.
    for (int i = 0; i < 6 * columns; ++i) {
        // One draw decides whether the street runs level or upright. It is 200 to 899 long, so an
        // upright one never spans the grid's height of 1110 as a line between columns does.
        const bool across = next(2);
        const double at = across ? grid.top() + next(1110) : grid.left() + next(int(grid.width()));
        const double from = (across ? grid.left() : grid.top()) + next(300);
        const double to = from + 200 + next(700);
        // The grey stroke must come first: the white one, 9 wide over 12, then leaves an edge of
        // 1.5 on either side.
        painter.setPen(QPen(QColor(0x8e, 0x84, 0x74), 12));
        painter.drawLine(across ? QLineF(from, at, to, at) : QLineF(at, from, at, to));
        painter.setPen(QPen(Qt::white, 9));
        painter.drawLine(across ? QLineF(from, at, to, at) : QLineF(at, from, at, to));
    }
    // Drawn after the land so that no block or street covers the lines. The loops start at 1
    // because the outer edges belong to the frame: four columns get upright lines at x = 485, 895
    // and 1305, and the level ones lie at y = 420 and 790.
    painter.setPen(QPen(ink, lineWidth));
    for (int c = 1; c < columns; ++c)
        painter.drawLine(QPointF(grid.left() + 410 * c, grid.top()),
                         QPointF(grid.left() + 410 * c, grid.bottom()));
    for (int r = 1; r < 3; ++r)
        painter.drawLine(QPointF(grid.left(), grid.top() + 370 * r),
                         QPointF(grid.right(), grid.top() + 370 * r));
    // The frame's pen is centred on the grid's edge, so clipping would cut off its outer half, and
    // the numbers and letters in the margins would vanish altogether.
    painter.setClipping(false);
    painter.setPen(QPen(Qt::black, frameWidth));
    painter.drawRect(grid);
    QFont font;
    font.setPixelSize(24);
    painter.setFont(font);
    for (int c = 0; c < columns; ++c)
        painter.drawText(QRectF(75 + 410 * c, 0, 410, 50), Qt::AlignCenter, QString::number(c + 1));
    for (int r = 0; r < 3; ++r)
        painter.drawText(QRectF(0, 50 + 370 * r, 75, 370), Qt::AlignCenter, QString(QChar(u"АБВ"[r])));
    return sheet;
}

} // namespace

void tst_Fit::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QImage sheet(QStringLiteral(CITYMAP_SAMPLE_PICTURES "/14.jpg"));
    // A missing file loads as a null image of size 0 × 0 and ends here too. A skip in
    // initTestCase() skips all the tests of the class.
    if (sheet.size() != QSize(1790, 1210))
        QSKIP("the sample sheets are not built (a map of one's own)");
    // The scale is in scan pixels per sheet pixel and the turn in degrees clockwise; findings()
    // expects these very numbers back from the tool.
    FitScans::Placement placement;
    placement.scale = 0.8;
    placement.turn = 1.5;
    m_made = FitScans::makeScan(sheet, placement);
    m_scan = path(QStringLiteral("scan.jpg"));
    QVERIFY(writeFile(m_scan, FitScans::jpegOf(m_made.image)));
}

void tst_Fit::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // SCAN is a placeholder that refused() replaces with the path of the real scan. OUT is passed
    // on as it is and names a file in the test's folder, whose absence is checked afterwards.
    const QString scan = QStringLiteral("SCAN");
    const QString out = QStringLiteral("OUT");
    QTest::newRow("no files") << QStringList{"--columns", "4"} << "citymap-fit: give the scan and the sheet";
    QTest::newRow("no columns") << QStringList{scan, out} << "citymap-fit: --columns N is needed";
    QTest::newRow("no columns at all") << QStringList{"--columns", "0", scan, out}
                                       << "citymap-fit: --columns takes a whole number from 1 to 39, not 0";
    QTest::newRow("columns not a number")
        << QStringList{"--columns", "four", scan, out}
        << "citymap-fit: --columns takes a whole number from 1 to 39, not four";
    QTest::newRow("wider than a sheet") << QStringList{"--columns", "40", scan, out}
                                        << "citymap-fit: --columns takes a whole number from 1 to 39, not 40";
    QTest::newRow("quality over 100") << QStringList{"--columns", "4", "--quality", "101", scan, out}
                                      << "citymap-fit: --quality takes a whole number from 1 to 100, not 101";
    QTest::newRow("seven numbers")
        << QStringList{"--columns", "4", "--corners", "1,2,3,4,5,6,7", scan, out}
        << "citymap-fit: --corners takes eight numbers X,Y,X,Y,X,Y,X,Y, not 1,2,3,4,5,6,7";
    QTest::newRow("corner not a number")
        << QStringList{"--columns", "4", "--corners", "10,10,900,10,900,x,10,600", scan, out}
        << "citymap-fit: --corners takes eight numbers";
    // Corners go clockwise from the top left. These go from (10,10) down to (10,600) first, so the
    // numbers are well formed but the grid would be mirrored.
    QTest::newRow("corners anticlockwise")
        << QStringList{"--columns", "4", "--corners", "10,10,10,600,900,600,900,10", scan, out}
        << "citymap-fit: the corners given do not make a grid";
    QTest::newRow("unknown option") << QStringList{"--colums", "4", scan, out}
                                    << "citymap-fit: Unknown option";
    // A relative name, looked up in the temporary folder that refused() makes the working
    // directory; the message must repeat it just as it was given.
    QTest::newRow("missing scan") << QStringList{"--columns", "4", "nothing-here.jpg", out}
                                  << "citymap-fit: cannot read nothing-here.jpg: no such file";
    QTest::newRow("scan is a folder")
        << QStringList{"--columns", "4", ".", out} << "citymap-fit: cannot read .: a directory, not a file";
    QTest::newRow("not a picture") << QStringList{"--columns", "4", "text.txt", out}
                                   << "citymap-fit: cannot read text.txt: not a JPEG, PNG or TIFF picture";
    QTest::newRow("broken JPEG") << QStringList{"--columns", "4", CITYMAP_TEST_DATA "/not-a-jpeg.jpg", out}
                                 << "citymap-fit: cannot read " CITYMAP_TEST_DATA "/not-a-jpeg.jpg";
    // 60000 × 60000 is 3,600,000,000, over 13 times the limit in the message and more than a
    // signed 32-bit int can hold, so the product has to be worked out in a wider type.
    QTest::newRow("larger than any sheet")
        << QStringList{"--columns", "4", CITYMAP_TEST_DATA "/claims-60000x60000.jpg", out}
        << "60000 × 60000 pixels, more than the viewer's largest sheet (268435456 pixels)";
}

void tst_Fit::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QVERIFY(writeFile(path(QStringLiteral("text.txt")), "a scan it is not\n"));
    QProcess fit;
    // Gives the relative names of the rows their meaning: text.txt, the folder "." and OUT all lie
    // in the temporary folder.
    fit.setWorkingDirectory(m_dir.path());
    if (arguments.contains(QStringLiteral("SCAN")))
        arguments.replace(arguments.indexOf(QStringLiteral("SCAN")), m_scan);
    fit.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/citymap-fit"), arguments);
    QVERIFY(fit.waitForFinished(60000));
    QCOMPARE(fit.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromUtf8(fit.readAllStandardError());
    QCOMPARE(fit.exitCode(), 2);
    // Looks for the message anywhere in the error text, so a row may give only the part that
    // matters, such as the beginning without the reason that follows.
    QVERIFY2(err.contains(message), qPrintable(err));
    QVERIFY(!QFile::exists(path(QStringLiteral("OUT"))));
}

void tst_Fit::noGrid_data()
{
    QTest::addColumn<bool>("noise");
    QTest::newRow("a sheet without its grid") << false;
    QTest::newRow("noise") << true;
}

void tst_Fit::noGrid()
{
    // A sheet with land, blocks and streets but no grid, or noise: the tool says so and names
    // --corners, and the sheet that was at OUT stays as it was, with no temporary file left beside it.
    QFETCH(bool, noise);
    // Transparent ink leaves the lines between the cells invisible, while the blocks, the streets
    // and the lettering in the margins stay.
    QImage sheet = drawnSheet(4, 0, Qt::transparent, 0);
    FitScans::Placement placement;
    placement.scale = 0.9;
    placement.turn = -2;
    if (noise) {
        // Wipes the drawing to an even grey, so that the noise added by makeScan() is all there is
        // to mistake for lines.
        sheet.fill(Qt::gray);
        placement.noise = 120;
    }
    const QString scan = path(QStringLiteral("no-grid.png"));
    QVERIFY(FitScans::makeScan(sheet, placement).image.save(scan));
    // A folder of its own, so that the listing at the end can be compared with the one expected
    // name. mkpath() also succeeds when the folder is there from the row before.
    const QString out = path(QStringLiteral("no-grid-out/sheet.jpg"));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("no-grid-out")));
    QVERIFY(writeFile(out, "the sheet before"));
    const Run run = runFit({QStringLiteral("--columns"), QStringLiteral("4"), scan, out});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith(QStringLiteral("citymap-fit: cannot find the grid of 4 columns in ") + scan),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("give its corners with --corners X,Y,X,Y,X,Y,X,Y")),
             qPrintable(run.err));
    QCOMPARE(readFile(out), QByteArray("the sheet before"));
    // Hidden files are listed as well, since a temporary file may have a name that starts with a
    // dot.
    QCOMPARE(QDir(m_dir.filePath(QStringLiteral("no-grid-out"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("sheet.jpg")});
}

void tst_Fit::fewerColumnsThanTheSheetHas()
{
    // Lines 0 to 3 of the sample sheet's grid make a grid of 3 columns too; the fourth column's line
    // beyond them gives it away.
    const Run run =
        runFit({QStringLiteral("--columns"), QStringLiteral("3"), m_scan, path(QStringLiteral("three.jpg"))});
    // The arguments are in order and only the search fails, hence 1 and not the 2 of a refusal.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("has the sheet more than 3 columns?")), qPrintable(run.err));
    QVERIFY(!QFile::exists(path(QStringLiteral("three.jpg"))));
}

void tst_Fit::neverOverTheScan_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the same name") << "same";
    QTest::newRow("another name for it") << "dotted";
    QTest::newRow("a hard link to it") << "hard link";
    QTest::newRow("a symbolic link to it") << "symbolic link";
}

void tst_Fit::neverOverTheScan()
{
    QFETCH(QString, how);
    const QString scan = path(QStringLiteral("own.jpg"));
    // copy() does not overwrite and returns false when own.jpg is left from an earlier row; that
    // copy serves as well, because the tool must not have changed it.
    QVERIFY(QFile::copy(m_scan, scan) || QFile::exists(scan));
    const QByteArray before = readFile(scan);
    QString out = scan;
    // The same file under a different string: comparing the two arguments as text would not notice
    // it. The two links go further, as even the cleaned paths differ.
    if (how == QStringLiteral("dotted"))
        out = m_dir.path() + QStringLiteral("/./own.jpg");
    else if (how == QStringLiteral("hard link"))
        QCOMPARE(::link(QFile::encodeName(scan).constData(),
                        QFile::encodeName(out = path(QStringLiteral("hard.jpg"))).constData()),
                 0);
    else if (how == QStringLiteral("symbolic link"))
        QVERIFY(QFile::link(scan, out = path(QStringLiteral("soft.jpg"))));
    const Run run = runFit({QStringLiteral("--columns"), QStringLiteral("4"), scan, out});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(QStringLiteral("is the scan itself")), qPrintable(run.err));
    QCOMPARE(readFile(scan), before);
    // A link is removed without touching the scan. The dotted name is own.jpg itself, so there the
    // scan goes too and the next row copies it again.
    if (out != scan)
        QFile::remove(out);
}

void tst_Fit::formats_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("PNG") << "scan.png";
    QTest::newRow("TIFF") << "scan.tif";
    QTest::newRow("CMYK JPEG") << "scan-cmyk.jpg";
    QTest::newRow("greyscale JPEG") << "scan-grey.jpg";
}

void tst_Fit::formats()
{
    QFETCH(QString, name);
    const QString scan = path(name);
    if (name.endsWith(QStringLiteral(".png")) || name.endsWith(QStringLiteral(".tif"))) {
        QImageWriter writer(scan);
        // TIFF comes from a plugin outside Qt's base package. A missing one fails the test instead
        // of skipping it, so the format cannot go untested unnoticed.
        if (name.endsWith(QStringLiteral(".tif")) && !QImageWriter::supportedImageFormats().contains("tiff"))
            QFAIL("Qt has no TIFF plugin: qt6-image-formats-plugins is needed");
        QVERIFY2(writer.write(m_made.image), qPrintable(writer.errorString()));
    } else {
        JpegWriter writer;
        writer.quality = 90;
        const QImage &image = m_made.image;
        writer.size = image.size();
        JpegWriter::Pixel pixel;
        if (name.contains(QStringLiteral("cmyk"))) {
            // Adobe's inverted inks: no black, the other three the complements of red, green, blue.
            writer.stored = JpegWriter::Stored::Cmyk;
            // Stored values are inverted, 255 meaning no ink. A red pixel (255, 0, 0) is stored as
            // 255, 0, 0, 255: no cyan, full magenta and yellow, no black.
            pixel = [&image](int x, int y, unsigned char *s) {
                const QRgb p = image.pixel(x, y);
                s[0] = uchar(qRed(p));
                s[1] = uchar(qGreen(p));
                s[2] = uchar(qBlue(p));
                s[3] = 255;
            };
        } else {
            writer.stored = JpegWriter::Stored::Greyscale;
            pixel = [&image](int x, int y, unsigned char *s) { s[0] = uchar(qGray(image.pixel(x, y))); };
        }
        QVERIFY(writeFile(scan, writer.write(pixel)));
    }
    const QString out = path(QStringLiteral("from-") + name + QStringLiteral(".jpg"));
    const Run run = runFit({QStringLiteral("--columns"), QStringLiteral("4"), scan, out});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY(run.out.contains(QStringLiteral("grid: found (4 columns)")));
    const QImage sheet(out);
    QCOMPARE(sheet.size(), QSize(1790, 1210));
    // The gap is in scan pixels: 1.2 at a scale of 0.8 is 1.5 pixels of the sheet, the same
    // allowance as in drawnOtherwise(). The rectangle is the grid of 4 × 410 by 3 × 370.
    QVERIFY2(largestGap(printedCorners(run.out), FitScans::cornersIn(m_made, QRectF(75, 50, 1640, 1110))) <
                 1.2,
             qPrintable(run.out));
}

void tst_Fit::findings()
{
    // Sheet 14 at 0.8, turned 1.5° clockwise: the grid's 1640 × 1110 corners land 0.8 times as far apart.
    const QString out = path(QStringLiteral("findings.jpg"));
    const Run run = runFit({QStringLiteral("--columns"), QStringLiteral("4"), m_scan, out});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 7);
    QCOMPARE(lines[0], QStringLiteral("scan: %1, %2 × %3 pixels")
                           .arg(m_scan)
                           .arg(m_made.image.width())
                           .arg(m_made.image.height()));
    QCOMPARE(lines[1], QStringLiteral("grid: found (4 columns)"));
    QVERIFY(lines[2].startsWith(QStringLiteral("corners: ")));
    // Accepts +1.46 to +1.54 around the true 1.5; the scale below may be 0.798 to 0.802 around
    // 0.8.
    QVERIFY2(QRegularExpression(QStringLiteral("^turn: \\+1\\.(4[6-9]|5[0-4])° \\(clockwise\\)$"))
                 .match(lines[3])
                 .hasMatch(),
             qPrintable(lines[3]));
    QVERIFY2(QRegularExpression(QStringLiteral("^scale: 0\\.(79[89]|80[0-2]) scan pixels per sheet pixel$"))
                 .match(lines[4])
                 .hasMatch(),
             qPrintable(lines[4]));
    // Four columns have 5 upright lines and three rows have 4 level ones, 9 in all with the
    // frame's sides. The leading 0 also keeps both figures under one pixel.
    QVERIFY2(
        QRegularExpression(
            QStringLiteral("^residual: 0\\.\\d\\d px \\(affine fit; the worst of 9 lines 0\\.\\d\\d px\\)$"))
            .match(lines[5])
            .hasMatch(),
        qPrintable(lines[5]));
    QCOMPARE(lines[6], QStringLiteral("written: %1, 1790 × 1210 pixels").arg(out));

    // With the corners given they are the map, and the lines near them say how well they fit.
    const Run given = runFit({QStringLiteral("--columns"), QStringLiteral("4"), QStringLiteral("--corners"),
                              QStringLiteral("100,100,1400,100,1400,980,100,980"), m_scan, out});
    // The corners given are not where the scan has its grid, yet the run succeeds: with --corners
    // the tool does not overrule the author.
    QCOMPARE(given.exitCode, 0);
    QVERIFY2(given.out.contains(QStringLiteral("\ngrid: from --corners (4 columns)\n")),
             qPrintable(given.out));
    QVERIFY2(
        given.out.contains(QStringLiteral("\ncorners: 100.0,100.0 1400.0,100.0 1400.0,980.0 100.0,980.0\n")),
        qPrintable(given.out));
    // The turn follows from the corners given, whose top edge is level from (100,100) to
    // (1400,100), and not from the 1.5° the scan really has.
    QVERIFY2(given.out.contains(QStringLiteral("\nturn: +0.00° (clockwise)\n")), qPrintable(given.out));
}

void tst_Fit::writtenForTheViewer()
{
    // Baseline (SOF0), a restart marker every row of blocks: 1790 pixels are 112 blocks of 16 at the
    // writer's 2 × 2 sampling, so the interval is 112; the viewer then decodes it in bands.
    const QString out = path(QStringLiteral("viewer.jpg"));
    QCOMPARE(runFit({QStringLiteral("--columns"), QStringLiteral("4"), QStringLiteral("--quality"),
                     QStringLiteral("80"), m_scan, out})
                 .exitCode,
             0);
    const QByteArray jpeg = readFile(out);
    // A 0xFF byte within the compressed image data is followed by a zero or a restart marker, so
    // that data cannot contain this pair by chance. 0xFFC2 would mark a progressive JPEG.
    QVERIFY(jpeg.contains(QByteArray("\xFF\xC0", 2)));
    QVERIFY(!jpeg.contains(QByteArray("\xFF\xC2", 2)));
    // The restart interval segment: marker, length 4, then 0x0070, which is 112. The explicit 6 is
    // needed because the zero bytes would otherwise end the string early.
    QVERIFY(jpeg.contains(QByteArray("\xFF\xDD\x00\x04\x00\x70", 6)));
    JpegDecoder::Work work;
    const QImage sheet = JpegDecoder::decode(jpeg, out, &work);
    QCOMPARE(sheet.size(), QSize(1790, 1210));
    // More than one band shows that the decoder really split this file at its restart markers, and
    // did not just read it in one go.
    QVERIFY(work.bands > 1);
    // Nothing else in the folder: the temporary file was renamed to OUT.
    QVERIFY(!QDir(m_dir.path())
                 .entryList(QDir::Files | QDir::Hidden)
                 .join(u' ')
                 .contains(QStringLiteral("viewer.jpg.")));
}

void tst_Fit::drawnOtherwise_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<double>("frameWidth");
    QTest::addColumn<QColor>("ink");
    QTest::addColumn<double>("lineWidth");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("turn");
    // A single column has no upright line inside, so across the sheet only the two sides of the
    // thin frame can be found.
    QTest::newRow("1 column, thin frame, red lines") << 1 << 1.0 << QColor(200, 30, 30) << 1.2 << 1.1 << 3.0;
    QTest::newRow("2 columns, green lines") << 2 << 2.0 << QColor(40, 140, 60) << 1.5 << 0.75 << -4.0;
    QTest::newRow("6 columns, thick frame, grey lines")
        << 6 << 4.0 << QColor(110, 110, 110) << 2.0 << 0.9 << 1.0;
    // The narrowest lines on the widest sheet: 1.0 at scale 1.2 is about 1.2 pixels in the scan,
    // and the sheet is 150 + 7 × 410 = 3020 wide.
    QTest::newRow("7 columns, hairlines") << 7 << 1.5 << QColor(90, 60, 30) << 1.0 << 1.2 << -0.5;
}

void tst_Fit::drawnOtherwise()
{
    QFETCH(int, columns);
    QFETCH(double, frameWidth);
    QFETCH(QColor, ink);
    QFETCH(double, lineWidth);
    QFETCH(double, scale);
    QFETCH(double, turn);
    const QImage sheet = drawnSheet(columns, frameWidth, ink, lineWidth);
    FitScans::Placement placement;
    placement.scale = scale;
    placement.turn = turn;
    const FitScans::Scan scan = FitScans::makeScan(sheet, placement);
    const QString scanPath = path(QStringLiteral("drawn-%1.jpg").arg(columns));
    QVERIFY(writeFile(scanPath, FitScans::jpegOf(scan.image)));
    const QString out = path(QStringLiteral("drawn-%1-out.jpg").arg(columns));
    const Run run = runFit({QStringLiteral("--columns"), QString::number(columns), scanPath, out});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(QImage(out).size(), QSize(150 + 410 * columns, 1210));
    const double gap =
        largestGap(printedCorners(run.out), FitScans::cornersIn(scan, QRectF(75, 50, 410.0 * columns, 1110)));
    // The tolerance is 1.5 pixels of the sheet, turned into scan pixels by the scale: 1.125 at
    // 0.75 and 1.8 at 1.2.
    QVERIFY2(gap <= 1.5 * scale, qPrintable(run.out));
}

QTEST_MAIN(tst_Fit)
#include "tst_fit.moc"
