// Memory over a session: the window started as the program starts, one sheet opened from the
// "Навигация" menu and painted (its resident size then), nine more different sheets opened and
// painted one after another (the resident size it settles at), and the peak over it all; against a
// bare QMainWindow with a QTableView of the 2226 street names and one decoded sheet shown in a QLabel
// in a QScrollArea, painted, its resident size measured the same way. Each side runs in a fresh
// process of its own (this executable again) that reports its sizes from /proc/self/status; the
// sides alternate and the medians are compared.
#include "bigsheets.h"
#include "fixtures.h"
#include "gazetteer.h"
#include "jpegdecoder.h"
#include "peakmemory.h"
#include "ratio.h"
#include "sheetfolder.h"
#include "tfmain.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QProcess>
#include <QScrollArea>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

const char SideOption[] = "--memory-child=";
const char PicturesVariable[] = "CITYMAP_BENCH_PICTURES";

constexpr int SessionSheets = 10;

/// Prints the resident size with the first sheet shown, after all ten, and the peak.
int runWindow()
{
    return PeakMemory::withWindow(qEnvironmentVariable(PicturesVariable), [](TfMain &window) {
        long first = 0;
        for (int n = 1; n <= SessionSheets; ++n) {
            window.NavigatorClick(n);
            if (window.currentPictureFile().isEmpty())
                return 3;
            QApplication::processEvents();
            window.repaint();
            QApplication::processEvents();
            if (n == 1)
                first = PeakMemory::statusKb("VmRSS:");
        }
        std::printf("%ld %ld %ld\n", first, PeakMemory::statusKb("VmRSS:"), PeakMemory::statusKb("VmHWM:"));
        return 0;
    });
}

/// Prints the bare window's resident size with one decoded sheet shown, twice, and the peak.
int runBare()
{
    QStringList names;
    for (const QString &line : Gazetteer::builtinStreetLines())
        names.append(line.section(u';', 1));
    QMainWindow window;
    auto *splitter = new QSplitter;
    auto *view = new QTableView;
    view->setModel(new NamesModel(names, view));
    splitter->addWidget(view);
    auto *area = new QScrollArea;
    auto *label = new QLabel;
    QFile sheet(qEnvironmentVariable(PicturesVariable) + QStringLiteral("/01.jpg"));
    if (!sheet.open(QIODevice::ReadOnly))
        return 3;
    label->setPixmap(QPixmap::fromImage(JpegDecoder::decode(sheet.readAll())));
    area->setWidget(label);
    splitter->addWidget(area);
    window.setCentralWidget(splitter);
    window.resize(657, 525);
    if (!Fixtures::showPainted(window))
        return 2;
    QApplication::processEvents();
    const long rss = PeakMemory::statusKb("VmRSS:");
    std::printf("%ld %ld %ld\n", rss, rss, PeakMemory::statusKb("VmHWM:"));
    return 0;
}

struct Sizes
{
    double first = -1;   ///< resident kB with one sheet shown
    double settled = -1; ///< resident kB after all the sheets
    double peak = -1;
    QString failure; ///< how the process failed, when it did
};

/// The sizes of one side run in a new process; first is -1 when it failed.
Sizes measure(const char *side, const QString &picturesDir)
{
    const PeakMemory::ChildFigures child =
        PeakMemory::runSide(QLatin1String(side), PicturesVariable, picturesDir, "sizes");
    if (!child.failure.isEmpty()) {
        Sizes failed;
        failed.failure = child.failure;
        return failed;
    }
    return {child.figures[0], child.figures[1], child.figures[2], QString()};
}

/// A folder of ten different sheets 01..10: the sample sheets when they are there, or else copies of
/// the benchmark's sheet, each with a different comment so that no two files are the same.
QString tenSheets(QTemporaryDir &scratch)
{
    const QString sample = Fixtures::sheetsDir();
    bool complete = true;
    for (int n = 1; n <= SessionSheets && complete; ++n)
        complete = QFile::exists(sample + QString::asprintf("/%02d.jpg", n));
    if (complete)
        return sample;
    const QImage image = JpegDecoder::decode(Fixtures::sheet().bytes);
    for (int n = 1; n <= SessionSheets; ++n) {
        QImage variant = image;
        variant.setPixel(n, n, qRgb(n, 0, 0));
        QFile file(scratch.filePath(QString::asprintf("%02d.jpg", n)));
        if (!file.open(QIODevice::WriteOnly) || file.write(Fixtures::compress(variant, 90)) < 0)
            return {};
    }
    return scratch.path();
}

void BM_Memory(benchmark::State &state)
{
    QTemporaryDir scratch;
    const QString pictures = tenSheets(scratch);
    const QImage sheet = JpegDecoder::decode(Fixtures::sheet().bytes);
    const double sheetKb = double(sheet.sizeInBytes()) / 1024;

    std::vector<double> firstKb, settledKb, peakKb, bareKb;
    for (auto _ : state) {
        const bool windowFirst = firstKb.size() % 2 == 0;
        for (int step = 0; step < 2; ++step) {
            const bool isWindow = (step == 0) == windowFirst;
            const Sizes sizes = measure(isWindow ? "window" : "bare", pictures);
            if (sizes.first < 0 || pictures.isEmpty()) {
                const std::string why = pictures.isEmpty()
                                            ? std::string("no sheets to open")
                                            : "a measuring process failed: " + sizes.failure.toStdString();
                state.SkipWithError(why.c_str());
                return;
            }
            if (isWindow) {
                firstKb.push_back(sizes.first);
                settledKb.push_back(sizes.settled);
                peakKb.push_back(sizes.peak);
            } else {
                bareKb.push_back(sizes.first);
            }
        }
    }
    const double first = Bench::median(firstKb);
    const double settled = Bench::median(settledKb);
    const double peak = Bench::median(peakKb);
    const double bare = Bench::median(bareKb);
    state.counters["first_MB"] = first / 1024;
    state.counters["settled_MB"] = settled / 1024;
    state.counters["peak_MB"] = peak / 1024;
    state.counters["bare_MB"] = bare / 1024;
    Bench::addFigure({"RSS, one sheet shown / bare window with one decoded sheet shown", first / bare, "",
                      1.3, Bench::format("%.1f MB / %.1f MB", first / 1024, bare / 1024)});
    Bench::addFigure({"RSS settled after ten different sheets / RSS with one sheet", settled / first, "",
                      1.05, Bench::format("%.1f MB / %.1f MB", settled / 1024, first / 1024)});
    Bench::addFigure({"peak RSS over the session / (one-sheet RSS + one decoded sheet)",
                      peak / (first + sheetKb), "", 1.0,
                      Bench::format("%.1f MB / (%.1f MB", peak / 1024, first / 1024) +
                          Bench::format(" + %.1f MB)", sheetKb / 1024)});
}

} // namespace

BENCHMARK(BM_Memory)->Unit(benchmark::kMillisecond)->Iterations(5);

namespace PeakMemory {

QString childSide(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], SideOption, sizeof SideOption - 1) == 0)
            return QString::fromLocal8Bit(argv[i] + sizeof SideOption - 1);
    }
    return {};
}

long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A file of /proc has no size, so it is read whole rather than line by line up to atEnd().
    const size_t length = std::strlen(field);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(length)).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

int withWindow(const QString &picturesDir, const std::function<int(TfMain &)> &run)
{
    SheetFolder::returnFreedSheets(); // as the program runs
    QTemporaryDir config;
    TfMain::Startup startup;
    startup.placementFile = config.filePath(QStringLiteral("citymap.INI"));
    TfMain window(startup);
    window.setPicturesDir(picturesDir);
    if (!Fixtures::showPainted(window))
        return 2;
    return run(window);
}

ChildFigures runSide(const QString &side, const char *variable, const QString &value, const char *what)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(variable), value);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(SideOption) + side});
    ChildFigures result;
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        result.failure = QStringLiteral("the %1 process ended with %2 (2: not painted, 3: no sheet)")
                             .arg(side)
                             .arg(child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1);
        return result;
    }
    const QList<QByteArray> words = child.readAllStandardOutput().simplified().split(' ');
    if (words.size() != 3) {
        result.failure = QStringLiteral("the %1 process printed no %2").arg(side, QLatin1String(what));
        return result;
    }
    for (const QByteArray &word : words)
        result.figures.append(word.toDouble());
    return result;
}

int runChild(const QString &side)
{
    if (BigSheets::isChildSide(side))
        return BigSheets::runChild(side);
    if (side == QLatin1String("window"))
        return runWindow();
    if (side == QLatin1String("bare"))
        return runBare();
    std::fprintf(stderr, "unknown side %s\n", qPrintable(side));
    return 1;
}

} // namespace PeakMemory
