/*
 * Makes the benchmarks' input data and brings their windows to a painted state. Sheets, names and
 * gazetteers are each built on first use inside a function-local static and handed out by
 * reference afterwards, so the first call carries the whole cost. The larger fixtures build on the
 * smaller: the big gazetteer takes its street names from the built-in one. A fixture that cannot
 * be made ends the process through qFatal, while the window helpers report failure by returning
 * false. Cleanup callbacks collect in one shared list that endRun() empties.
 */
#include "fixtures.h"

#include "cp1251.h"
#include "gazetteer.h"
#include "jpegwriter.h"
#include "mapgeometry.h"
#include "memorytable.h"
#include "samplemap.h"
#include "sheetfile.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#ifdef CITYMAP_BENCH_X11
#include <X11/Xlib.h>
#endif

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// A map-like picture of a real sheet's size: blocks, streets, a river, labels, the grid, and a little
// noise as a scanner leaves it.
QImage drawSheet()
{
    QImage image(1790, 1210, QImage::Format_RGB32);
    image.fill(QColor(246, 241, 226));
    QPainter p(&image);
    // The fixed seed gives the same picture on every run of a build. Adding or removing a draw
    // anywhere below shifts all the later ones, the noise included.
    QRandomGenerator random(14);
    for (int i = 0; i < 260; ++i) {
        const QRect block(random.bounded(1790), random.bounded(1210), 30 + random.bounded(120),
                          20 + random.bounded(90));
        p.fillRect(block,
                   QColor::fromHsv(random.bounded(360), 40 + random.bounded(60), 200 + random.bounded(50)));
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 170, 220), 36, Qt::SolidLine, Qt::RoundCap));
    p.drawPolyline(QPolygon({QPoint(0, 900), QPoint(500, 760), QPoint(900, 980), QPoint(1790, 700)}));
    for (int i = 0; i < 40; ++i) {
        const QLine street(random.bounded(1790), random.bounded(1210), random.bounded(1790),
                           random.bounded(1210));
        // The white line laid over the wider grey one leaves a grey edge of (14 - 10) / 2 = 2
        // pixels on each side.
        p.setPen(QPen(QColor(150, 150, 150), 14));
        p.drawLine(street);
        p.setPen(QPen(Qt::white, 10));
        p.drawLine(street);
        p.setPen(Qt::black);
        p.drawText(street.center(), QStringLiteral("улица %1").arg(i));
    }
    p.setPen(QPen(Qt::black, 2));
    for (int x = 75; x < 1790; x += 410)
        p.drawLine(x, 0, x, 1210);
    for (int y = 50; y < 1210; y += 370)
        p.drawLine(0, y, 1790, y);
    // The painter must be finished with the image before its rows are edited directly.
    p.end();
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // One offset from -6 to 6 serves all three channels, so the noise changes brightness
            // rather than colour. The clamp keeps a channel in its byte: 255 with an offset of 4
            // stays 255.
            const int n = random.bounded(13) - 6;
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                           std::clamp(qBlue(c) + n, 0, 255));
        }
    }
    return image;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as a failure too, so no benchmark runs on a truncated file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

namespace Fixtures {

QByteArray compress(const QImage &image, int quality)
{
    JpegWriter writer;
    writer.quality = quality;
    QString error;
    const QByteArray bytes = writer.write(image, &error);
    if (bytes.isEmpty())
        qFatal("cannot compress a sheet: %s", qPrintable(error));
    return bytes;
}

const Sheet &sheet()
{
    static const Sheet s = [] {
        Sheet result;
        // applicationDirPath() needs the application object, so the first call must come after it
        // is constructed.
        result.path = QCoreApplication::applicationDirPath() + QStringLiteral("/Pictures/14.jpg");
        result.origin = QStringLiteral("sample sheet");
        if (!QFile::exists(result.path)) {
            // The static result owns the temporary folder, which keeps the drawn file on disk for
            // later readers of the path.
            result.dir = std::make_unique<QTemporaryDir>();
            result.path = result.dir->filePath(QStringLiteral("14.jpg"));
            result.origin = QStringLiteral("generated sheet");
            writeFile(result.path, compress(drawSheet(), 85));
        }
        // Read back from the file in both cases, so the bytes in memory match what a benchmark
        // opening the path gets.
        result.bytes = SheetFile::read(result.path);
        return result;
    }();
    return s;
}

QString sheetsDir()
{
    // Drops the last path section: /tmp/x/14.jpg gives /tmp/x.
    return sheet().path.section(u'/', 0, -2);
}

const QString &tinySheetsDir()
{
    // Declared before the path because the lambda below writes into it, and static so that the
    // folder outlasts the call.
    static QTemporaryDir dir;
    static const QString path = [] {
        QImage tiny(8, 8, QImage::Format_RGB32);
        for (int n = 1; n <= SampleMap::SheetCount; ++n) {
            tiny.fill(QColor::fromHsv(n * 12, 80, 240));
            writeFile(dir.filePath(QString::asprintf("%02d.jpg", n)), compress(tiny, 75));
        }
        return dir.path();
    }();
    return path;
}

const QStringList &sampleNames()
{
    static const QStringList names = [] {
        MemoryTable table(Gazetteer::streetFields());
        Gazetteer::loadLines(table, Gazetteer::builtinStreetLines(), 2);
        QStringList result;
        for (int r = 0; r < table.rowCount(); ++r)
            result.append(table.stringAt(r, StreetField::StreetName));
        return result;
    }();
    return names;
}

namespace {

QStringList streetLines(int count)
{
    const QStringList &names = sampleNames();
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString name = names[i % names.size()];
        // With 2226 names, index 2226 starts lap 1 and gives the first name followed by " 1". For
        // lap 14 the suffix takes 3 characters, so the name is cut to 26; trimming avoids a double
        // space where the cut falls after a word.
        if (const int lap = i / int(names.size()); lap > 0) {
            const QString suffix = u' ' + QString::number(lap);
            name = name.left(29 - suffix.size()).trimmed() + suffix;
        }
        lines.append(QString::number(i + 1) + u';' + name);
    }
    return lines;
}

QStringList linkLines(int streets, int rows)
{
    QStringList lines;
    lines.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        // The product reaches 999,999 * 32,767, far beyond 32 bits, hence the qint64. With the
        // largest sizes, rows 0 to 30 get key 1, row 31 gives 1,015,777 / 1,000,000 + 1 = 2, and
        // the last row gets 32,767.
        const int key = int(qint64(i) * streets / rows) + 1;
        // Sheet, row and column cycle independently. With 30 sheets, 3 rows and 4 columns a
        // combination returns only after 60 lines, so a street's 30 or 31 consecutive lines never
        // repeat a link.
        lines.append(QStringLiteral("%1;%2;%3;%4")
                         .arg(key)
                         .arg(i % SampleMap::SheetCount + 1)
                         .arg(QChar(MapGrid::RowLetters[size_t(i % MapGrid::RowCount)]))
                         .arg(i % SampleMap::ColumnsPerSheet + 1));
    }
    return lines;
}

void requireAccepted(const GazetteerLines &lines)
{
    QTemporaryDir dir;
    const auto write = [&dir](const QString &name, const QStringList &text) {
        const QString path = dir.filePath(name);
        const std::optional<QByteArray> bytes =
            Cp1251::encode(text.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        if (!bytes)
            qFatal("%s is not Windows-1251 text", qPrintable(name));
        writeFile(path, *bytes);
        return path;
    };
    const QString streets = write(QStringLiteral("streets.txt"), lines.streets);
    const QString links = write(QStringLiteral("links.txt"), lines.links);
    QProcess check;
    // Merged so that the failure message below shows what the checker wrote to either channel.
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(QCoreApplication::applicationDirPath() + QStringLiteral("/citymap-check"),
                {QStringLiteral("--streets"), streets, QStringLiteral("--links"), links});
    // The wait also fails when the program could not be started. The exit code means something
    // only after a normal exit, so the status is tested first.
    if (!check.waitForFinished(120000) || check.exitStatus() != QProcess::NormalExit || check.exitCode() != 0)
        qFatal("citymap-check does not accept the benchmark's gazetteer:\n%s", check.readAll().constData());
}

} // namespace

const GazetteerLines &largestGazetteer()
{
    static const GazetteerLines lines = [] {
        GazetteerLines result{streetLines(MostStreets), linkLines(MostStreets, LargestLinks)};
        requireAccepted(result);
        return result;
    }();
    return lines;
}

namespace {

std::vector<std::function<void()>> &endOfRun()
{
    static std::vector<std::function<void()>> all;
    return all;
}

} // namespace

void atEndOfRun(std::function<void()> destroy)
{
    endOfRun().push_back(std::move(destroy));
}

void endRun()
{
    auto &all = endOfRun();
    while (!all.empty()) {
        // Taken off the list before it runs, so a callback may register another one; the loop then
        // runs that as well.
        const auto destroy = std::move(all.back());
        all.pop_back();
        destroy();
    }
}

bool showPainted(QWidget &window)
{
    PaintCounter painted;
    // Installed before show() so that paints arriving while the window is being exposed are
    // counted too.
    window.installEventFilter(&painted);
    window.show();
    const auto exposed = [&] { return window.windowHandle() && window.windowHandle()->isExposed(); };
    // These passes do not sleep when nothing is queued, which matters because BM_StartUp times
    // this function.
    for (int i = 0; i < 1000 && !exposed(); ++i)
        QCoreApplication::processEvents();
    // A busy X server can take longer to map the window: then its events are waited for, the timer
    // bounding each wait, for a few seconds at most.
    if (!exposed()) {
        QTimer wake;
        wake.start(20);
        for (const QDeadlineTimer deadline(5000); !exposed() && !deadline.hasExpired();)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // repaint() paints within the call, so the count is settled when it is read below.
    window.repaint();
    window.removeEventFilter(&painted);
    return painted.count > 0;
}

bool showPaintedBeside(QWidget &window, QWidget &first)
{
    const QRect screen = first.screen()->geometry();
    first.move(screen.topLeft());
    QApplication::processEvents();
    // right() is the last column inside the frame: a frame 700 wide at 0 ends at 699, and the
    // second window starts at 700.
    window.move(first.frameGeometry().right() + 1, screen.top());
    if (!showPainted(window))
        return false;
    const QRect a = first.frameGeometry(), b = window.frameGeometry();
    // Only an X server leaves out what is off its screen; offscreen the screen is a nominal size.
    const bool onX = QGuiApplication::platformName() == QLatin1String("xcb");
    return !a.intersects(b) && (!onX || (screen.contains(a) && screen.contains(b)));
}

void presentNow()
{
    // Delivers only the update requests; other posted events stay queued for the event loop.
    QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
#ifdef CITYMAP_BENCH_X11
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // XSync returns once the server has processed every request sent so far; False keeps the
    // events already received in the queue.
    if (Display *display = x11 ? x11->display() : nullptr)
        XSync(display, False);
#endif
}

} // namespace Fixtures
