#include "cp1251.h"
#include "filebytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cstdlib>

#include <unistd.h>

namespace {

/// The frame the report draws around each cell picture and the sheet.
constexpr QRgb FrameColour = qRgb(0xdd, 0x00, 0xdd);
constexpr int FrameWidth = 2;
/// Two decoders of one JPEG file may round a sample differently, by one or two levels.
constexpr int JpegRounding = 2;

QString binDir()
{
    return QCoreApplication::applicationDirPath() + "/../bin";
}

enum class Scripts { On, Off };

/// Debian's chromium run headless on `url` with `extra` options, in a profile and home of its own; its
/// standard output.
QByteArray runChromium(const QString &url, const QStringList &extra, Scripts scripts = Scripts::On)
{
    QTemporaryDir home;
    if (scripts == Scripts::Off) {
        // The profile's setting, as a user switches JavaScript off; the page's scripts do not run, the
        // browser's own (which dumps the DOM) do.
        QDir(home.path()).mkpath("profile/Default");
        writeFile(home.filePath("profile/Default/Preferences"),
                  R"({"profile": {"default_content_setting_values": {"javascript": 2}}})");
    }
    QStringList arguments{"--headless",
                          "--disable-gpu",
                          "--disable-quic",
                          "--no-first-run",
                          "--disable-background-networking",
                          "--disable-component-update",
                          "--disable-sync",
                          "--user-data-dir=" + home.filePath("profile")};
    if (::geteuid() == 0)
        arguments << "--no-sandbox"; // chromium refuses to run as root with its sandbox
    arguments << extra << url;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
    process.setProcessEnvironment(environment);
    process.start("chromium", arguments);
    if (!process.waitForFinished(120000))
        process.kill();
    process.waitForFinished();
    return process.readAllStandardOutput();
}

QImage screenshot(const QString &url, QSize window)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("shot.png");
    runChromium(url, {"--screenshot=" + file,
                      QString("--window-size=%1,%2").arg(window.width()).arg(window.height())});
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

/// The sheet as djpeg (libjpeg-turbo's own program) decodes it.
QImage djpeg(const QString &path)
{
    QProcess process;
    process.start("djpeg", {"-ppm", path});
    process.waitForFinished(60000);
    return QImage::fromData(process.readAllStandardOutput(), "PPM").convertToFormat(QImage::Format_RGB32);
}

/// The top-left corners of the areas of `inner` size inside a frame of FrameColour, in reading order.
QList<QPoint> framedAreas(const QImage &image, QSize inner)
{
    const int w = inner.width() + 2 * FrameWidth;
    const int h = inner.height() + 2 * FrameWidth;
    const auto frame = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < image.width() && y < image.height() &&
               image.pixel(x, y) == FrameColour;
    };
    QList<QPoint> found;
    for (int y = 0; y + h <= image.height(); ++y) {
        for (int x = 0; x + w <= image.width(); ++x) {
            if (!frame(x, y) || frame(x - 1, y) || frame(x, y - 1) || frame(x + w, y))
                continue;
            bool whole = true;
            for (int i = 0; i < w && whole; ++i)
                whole = frame(x + i, y) && frame(x + i, y + h - 1);
            for (int j = 0; j < h && whole; ++j)
                whole = frame(x, y + j) && frame(x + w - 1, y + j);
            if (whole)
                found << QPoint(x + FrameWidth, y + FrameWidth);
        }
    }
    return found;
}

/// The largest difference of a colour channel between `shot` from `at` on and `sheet` in `area`.
int largestDifference(const QImage &shot, QPoint at, const QImage &sheet, const QRect &area)
{
    int largest = 0;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            const QRgb a = shot.pixel(at.x() + x, at.y() + y);
            const QRgb b = sheet.pixel(area.x() + x, area.y() + y);
            largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                std::abs(qBlue(a) - qBlue(b))});
        }
    }
    return largest;
}

/// The street list's items in a page's DOM, and how many of them are shown.
struct StreetList
{
    int items = 0;
    int shown = 0;
    bool boxHidden = true;
};

StreetList streetList(const QByteArray &dom)
{
    const QString text = QString::fromUtf8(dom);
    StreetList list;
    const qsizetype start = text.indexOf("<ul id=\"streets\"");
    const qsizetype end = text.indexOf("</ul>", start);
    if (start < 0 || end < 0)
        return list;
    static const QRegularExpression item("<li( hidden=\"\")?>");
    for (auto it = item.globalMatch(QStringView(text).sliced(start, end - start)); it.hasNext();) {
        ++list.items;
        list.shown += !it.next().hasCaptured(1);
    }
    static const QRegularExpression box("<input [^>]*id=\"filter\"[^>]*>");
    list.boxHidden = box.match(text).captured().contains(" hidden");
    return list;
}

} // namespace

class tst_ReportBrowser : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void streetPage();
    void sheetPage();
    void filter_data();
    void filter();
    void withoutJavaScript();
    void nameShownAsText();

private:
    QString page(const QString &name) const
    {
        return QUrl::fromLocalFile(m_report.filePath(name)).toString();
    }

    QTemporaryDir m_report;
};

void tst_ReportBrowser::initTestCase()
{
#ifndef CITYMAP_SAMPLE_CITY
    QSKIP("built on a map of one's own: the pages checked here are the sample city's");
#endif
    if (QStandardPaths::findExecutable("chromium").isEmpty())
        QSKIP("chromium is not installed (scripts/setup test installs it)");
    if (QStandardPaths::findExecutable("djpeg").isEmpty())
        QSKIP("djpeg is not installed (libjpeg-turbo-progs; scripts/setup test installs it)");
    QVERIFY(QDir().rmdir(m_report.path()));
    QProcess check;
    check.start(binDir() + "/citymap-check", {"--report", m_report.path()});
    QVERIFY(check.waitForFinished(60000));
    QCOMPARE(check.exitCode(), 0);
}

void tst_ReportBrowser::streetPage()
{
    // Street 2, "1 Мая ул.", lies in 14 В-4 and 30 А-2: cells at 75 + 3 × 410, 50 + 740 and at 75 + 410, 50.
    const QImage shot = screenshot(page("streets/2.html"), QSize(1000, 1000));
    QVERIFY(!shot.isNull());
    const QList<QPoint> cells = framedAreas(shot, QSize(410, 370));
    QCOMPARE(cells.size(), 2);
    QVERIFY(cells[0].x() < cells[1].x());
    QVERIFY(largestDifference(shot, cells[0], djpeg(binDir() + "/Pictures/14.jpg"),
                              QRect(1305, 790, 410, 370)) <= JpegRounding);
    QVERIFY(largestDifference(shot, cells[1], djpeg(binDir() + "/Pictures/30.jpg"),
                              QRect(485, 50, 410, 370)) <= JpegRounding);
}

void tst_ReportBrowser::sheetPage()
{
    // Wide enough for the sheet at 1:1: 1790 × 1210 pixels with its frame and the page's margins.
    const QImage shot = screenshot(page("sheets/14.html"), QSize(1900, 1500));
    const QList<QPoint> sheets = framedAreas(shot, QSize(1790, 1210));
    QCOMPARE(sheets.size(), 1);
    const QImage sheet = djpeg(binDir() + "/Pictures/14.jpg");
    // The margins around the grid, where nothing is outlined, and the inside of each cell, away from
    // its outline and its number.
    QList<QRect> areas{QRect(0, 0, 1790, 50), QRect(0, 0, 75, 1210), QRect(1715, 0, 75, 1210),
                       QRect(0, 1160, 1790, 50)};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column)
            areas << QRect(75 + column * 410 + 40, 50 + row * 370 + 40, 360, 320);
    }
    for (const QRect &area : areas)
        QVERIFY2(largestDifference(shot, sheets[0] + area.topLeft(), sheet, area) <= JpegRounding,
                 qPrintable(QString("sheet area at %1, %2").arg(area.x()).arg(area.y())));
    // The outline of a cell is drawn: cell А-1's left edge differs from the sheet.
    QVERIFY(largestDifference(shot, sheets[0] + QPoint(76, 100), sheet, QRect(76, 100, 1, 200)) > 50);
}

void tst_ReportBrowser::filter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("shown");
    // Worked out from data/streets.txt: 1 Мая пл., 1 Мая ул., 1 Мая взд., 9 Мая ул., Маяковского (6).
    QTest::newRow("мая") << "мая" << 10;
    QTest::newRow("upper case") << "САДОВ" << 3; // Садоводов пер., Садоводов ул., Садовый взд.
    QTest::newRow("nothing") << "zzz" << 0;
    QTest::newRow("empty") << "" << 2226;
}

void tst_ReportBrowser::filter()
{
    QFETCH(QString, typed);
    QFETCH(int, shown);
    QUrl url = QUrl::fromLocalFile(m_report.filePath("index.html"));
    QUrlQuery query;
    query.addQueryItem("q", typed);
    url.setQuery(query);
    const StreetList list = streetList(runChromium(url.toString(QUrl::FullyEncoded), {"--dump-dom"}));
    QCOMPARE(list.items, 2226);
    QCOMPARE(list.shown, shown);
    QVERIFY(!list.boxHidden);
}

void tst_ReportBrowser::withoutJavaScript()
{
    const StreetList list =
        streetList(runChromium(page("index.html") + "?q=%D0%BC%D0%B0%D1%8F", {"--dump-dom"}, Scripts::Off));
    QCOMPARE(list.items, 2226);
    QCOMPARE(list.shown, 2226);
    QVERIFY(list.boxHidden);
}

void tst_ReportBrowser::nameShownAsText()
{
    QTemporaryDir map;
    QVERIFY(writeFile(map.filePath("streets.txt"), *Cp1251::encode(u"1;<script>alert(1)</script>\r\n")));
    QVERIFY(writeFile(map.filePath("links.txt"), "1;1;\xC0;1\r\n"));
    QVERIFY(QDir(map.path()).mkdir("Pictures"));
    QProcess check;
    check.start(binDir() + "/citymap-check",
                {"--streets", map.filePath("streets.txt"), "--links", map.filePath("links.txt"), "--pictures",
                 map.filePath("Pictures"), "--report", map.filePath("report")});
    QVERIFY(check.waitForFinished(60000));
    QCOMPARE(check.exitCode(), 1); // sheet 1 is missing
    const QString dom = QString::fromUtf8(
        runChromium(QUrl::fromLocalFile(map.filePath("report/streets/1.html")).toString(), {"--dump-dom"}));
    QVERIFY2(dom.contains("<h1 lang=\"ru\">&lt;script&gt;alert(1)&lt;/script&gt;</h1>"), qPrintable(dom));
    QVERIFY(!dom.contains("<script"));
}

QTEST_GUILESS_MAIN(tst_ReportBrowser)
#include "tst_reportbrowser.moc"
