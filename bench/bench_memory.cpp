// Peak memory with one sheet shown: the window started as the program starts, street 2 opened and
// its sheet painted, against a bare QMainWindow with a QTableView of the 2226 street names plus the
// bytes of the decoded sheet. Each side runs in a fresh process of its own (this executable again)
// that reports its peak resident size (VmHWM); the sides alternate and the medians are compared.
#include "tfmain.h"
#include "fixtures.h"
#include "gazetteer.h"
#include "jpegdecoder.h"
#include "peakmemory.h"
#include "ratio.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

const char kSideOption[] = "--memory-child=";
const char kPicturesVariable[] = "CITYMAP_BENCH_PICTURES";

/// The process's peak resident size in kB, or -1.
long peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A file of /proc has no size, so it is read whole rather than line by line up to atEnd().
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

int runWindow()
{
    QTemporaryDir config;
    TfMain::Startup startup;
    startup.placementFile = config.filePath(QStringLiteral("citymap.INI"));
    TfMain window(startup);
    window.setPicturesDir(qEnvironmentVariable(kPicturesVariable));
    if (!Fixtures::showPainted(window))
        return 2;
    window.ShowStreet(2);
    if (window.currentPictureFile().isEmpty())
        return 3;
    QApplication::processEvents();
    window.repaint();
    std::printf("%ld\n", peakResidentKb());
    return 0;
}

int runBare()
{
    QStringList names;
    for (const QString &line : Gazetteer::builtinStreetLines())
        names.append(line.section(u';', 1));
    QMainWindow window;
    auto *view = new QTableView;
    view->setModel(new Fixtures::NamesModel(names, view));
    window.setCentralWidget(view);
    window.resize(657, 525);
    if (!Fixtures::showPainted(window))
        return 2;
    std::printf("%ld\n", peakResidentKb());
    return 0;
}

/// Peak resident kB of one side run in a new process, or -1.
double measure(const char *side, const QString &picturesDir)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kPicturesVariable), picturesDir);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kSideOption) + QLatin1String(side)});
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return -1;
    bool ok = false;
    const double kb = child.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok && kb > 0 ? kb : -1;
}

void BM_PeakMemory(benchmark::State &state)
{
    const QString pictures = Fixtures::sheetsDir();
    const QImage sheet = JpegDecoder::decode(Fixtures::sheet().bytes);
    const double sheetKb = double(sheet.sizeInBytes()) / 1024;

    std::vector<double> windowKb, bareKb;
    for (auto _ : state) {
        const bool windowFirst = windowKb.size() % 2 == 0;
        for (int step = 0; step < 2; ++step) {
            const bool isWindow = (step == 0) == windowFirst;
            const double kb = measure(isWindow ? "window" : "bare", pictures);
            if (kb < 0) {
                state.SkipWithError("a measuring process failed");
                return;
            }
            (isWindow ? windowKb : bareKb).push_back(kb);
        }
    }
    const double window = Bench::median(windowKb);
    const double bare = Bench::median(bareKb);
    const double ratio = window / (bare + sheetKb);
    state.counters["window_MB"] = window / 1024;
    state.counters["bare_MB"] = bare / 1024;
    state.counters["sheet_MB"] = sheetKb / 1024;
    state.counters["ratio"] = ratio;
    Bench::addFigure({"peak memory, one sheet shown / (bare window + decoded sheet)", ratio, "", 1.3,
                      Bench::format("%.1f MB / (%.1f MB", window / 1024, bare / 1024) +
                          Bench::format(" + %.1f MB)", sheetKb / 1024)});
}

} // namespace

BENCHMARK(BM_PeakMemory)->Unit(benchmark::kMillisecond)->Iterations(5);

namespace PeakMemory {

QString childSide(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kSideOption, sizeof kSideOption - 1) == 0)
            return QString::fromLocal8Bit(argv[i] + sizeof kSideOption - 1);
    }
    return {};
}

int runChild(const QString &side)
{
    if (side == QLatin1String("window"))
        return runWindow();
    if (side == QLatin1String("bare"))
        return runBare();
    std::fprintf(stderr, "unknown side %s\n", qPrintable(side));
    return 1;
}

} // namespace PeakMemory
