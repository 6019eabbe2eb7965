// Big scans as a user meets them: each sheet the first of a fresh process. The window, shown and
// painted, opens the sheet from the "Навигация" menu and has it drawn; against libjpeg-turbo in one
// thread reading the same file and decoding it into a newly allocated picture, in a fresh process
// too. Files of 8000 × 6000 and 16000 × 12000 pixels, the sample sheet tiled, written by cjpeg
// -quality 90 with 4:2:0 chroma: baseline, progressive, and baseline with a restart marker at every
// row of blocks (jpegtran -restart 1), which the window decodes in bands. They are made in the
// benchmark's temporary folder, never kept. Needs cjpeg and jpegtran (libjpeg-turbo-progs).
#include "baredecode.h"
#include "bigsheets.h"
#include "fixtures.h"
#include "jpegdecoder.h"
#include "peakmemory.h"
#include "ratio.h"
#include "tfmain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

const char SheetVariable[] = "CITYMAP_BENCH_BIG_SHEET";

/// The window's side: the program's memory set-up, the window shown, then the sheet (01.jpg of the
/// folder) opened and drawn. Prints the milliseconds and the rise of the resident size to its peak;
/// then, when the folder holds a 02.jpg, the milliseconds of that one opened next.
int runWindow()
{
    const QString sheet = qEnvironmentVariable(SheetVariable);
    return PeakMemory::withWindow(sheet.left(sheet.lastIndexOf(u'/')), [](TfMain &window) {
        QApplication::processEvents();
        const long before = PeakMemory::statusKb("VmRSS:");
        const double ms = Bench::millisecondsOf([&] {
            window.NavigatorClick(1);
            Fixtures::presentNow();
        });
        if (window.currentPictureFile().isEmpty())
            return 3;
        const long rise = PeakMemory::statusKb("VmHWM:") - before;
        double nextMs = 0;
        if (QFile::exists(window.picturesDir() + QStringLiteral("/02.jpg"))) {
            nextMs = Bench::millisecondsOf([&] {
                window.NavigatorClick(2);
                Fixtures::presentNow();
            });
            if (!window.currentPictureFile().endsWith(QLatin1String("02.jpg")))
                return 3;
        }
        std::printf("%.3f %ld %.3f\n", ms, rise, nextMs);
        return 0;
    });
}

/// The plain side: the file read and decoded into a new picture.
int runPlain()
{
    QImage picture;
    const double ms = Bench::millisecondsOf([&] {
        QFile file(qEnvironmentVariable(SheetVariable));
        if (file.open(QIODevice::ReadOnly))
            picture = BareDecode::picture(file.readAll());
    });
    if (picture.isNull())
        return 3;
    benchmark::DoNotOptimize(picture.constBits());
    std::printf("%.3f 0 0\n", ms);
    return 0;
}

struct Opening
{
    double ms = -1;
    double peakRiseKb = 0;
    double nextMs = 0; ///< the window's next sheet, when there was one
    QString failure;
};

Opening open(const char *side, const QString &sheet)
{
    const PeakMemory::ChildFigures child =
        PeakMemory::runSide(QStringLiteral("sheet-") + QLatin1String(side), SheetVariable, sheet, "figures");
    Opening opening;
    if (!child.failure.isEmpty()) {
        opening.failure = child.failure;
        return opening;
    }
    opening.ms = child.figures[0];
    opening.peakRiseKb = child.figures[1];
    opening.nextMs = child.figures[2];
    return opening;
}

/// Runs `program` with `arguments`, `input` on its standard input in pieces, its output into `output`.
bool runTool(const QString &program, const QStringList &arguments,
             const std::function<bool(QProcess &)> &input, const QString &output)
{
    QProcess tool;
    tool.setStandardOutputFile(output);
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(program, arguments);
    if (!tool.waitForStarted() || !input(tool))
        return false;
    tool.closeWriteChannel();
    return tool.waitForFinished(300000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

/// The sample sheet tiled to `size`, as a binary PPM written to `to` row by row.
bool writeTiled(QProcess &to, QSize size)
{
    const QImage tile = JpegDecoder::decode(Fixtures::sheet().bytes).convertToFormat(QImage::Format_RGB888);
    if (tile.isNull())
        return false;
    to.write(QByteArray("P6\n") + QByteArray::number(size.width()) + ' ' + QByteArray::number(size.height()) +
             "\n255\n");
    QByteArray row(qsizetype(size.width()) * 3, Qt::Uninitialized);
    for (int y = 0; y < size.height(); ++y) {
        const uchar *source = tile.constScanLine(y % tile.height());
        for (int x = 0; x < size.width(); x += tile.width()) {
            const int n = qMin(tile.width(), size.width() - x);
            std::memcpy(row.data() + qsizetype(x) * 3, source, size_t(n) * 3);
        }
        to.write(row);
        while (to.bytesToWrite() > (qint64(64) << 20))
            if (!to.waitForBytesWritten(30000))
                return false;
    }
    while (to.bytesToWrite() > 0)
        if (!to.waitForBytesWritten(30000))
            return false;
    return true;
}

struct BigSheet
{
    std::string name;
    QString path;
    bool markers = false;
    bool progressive = false;
    QSize size;
};

/// The bytes libjpeg holds a progressive file's coefficients in: 128 a block of every component.
double coefficientBytes(QSize size)
{
    const qint64 lumaBlocks = qint64((size.width() + 7) / 8) * ((size.height() + 7) / 8);
    const qint64 chromaBlocks = qint64((size.width() + 15) / 16) * ((size.height() + 15) / 16);
    return double(lumaBlocks + 2 * chromaBlocks) * 128;
}

void BM_BigSheets(benchmark::State &state)
{
    const QString cjpeg = QStandardPaths::findExecutable(QStringLiteral("cjpeg"));
    const QString jpegtran = QStandardPaths::findExecutable(QStringLiteral("jpegtran"));
    if (cjpeg.isEmpty() || jpegtran.isEmpty()) {
        state.SkipWithError("cjpeg and jpegtran (libjpeg-turbo-progs) are needed");
        return;
    }
    QTemporaryDir scratch;
    std::vector<BigSheet> sheets;
    for (const QSize size : {QSize(8000, 6000), QSize(16000, 12000)}) {
        const std::string dimensions = std::to_string(size.width()) + " × " + std::to_string(size.height());
        for (const bool progressive : {false, true}) {
            BigSheet sheet{dimensions + (progressive ? " progressive" : " baseline"),
                           scratch.filePath(QStringLiteral("%1x%2%3/01.jpg")
                                                .arg(size.width())
                                                .arg(size.height())
                                                .arg(progressive ? "p" : "b")),
                           false, progressive, size};
            QStringList arguments{QStringLiteral("-quality"), QStringLiteral("90"), QStringLiteral("-sample"),
                                  QStringLiteral("2x2")};
            if (progressive)
                arguments << QStringLiteral("-progressive");
            if (!QDir().mkpath(sheet.path.left(sheet.path.lastIndexOf(u'/'))) ||
                !runTool(
                    cjpeg, arguments, [&](QProcess &p) { return writeTiled(p, size); }, sheet.path)) {
                state.SkipWithError("cjpeg failed");
                return;
            }
            // The first sheet of a fresh process against a next one: a copy of the smaller baseline sheet.
            if (!progressive && size.width() == 8000 &&
                !QFile::copy(
                    sheet.path,
                    QString(sheet.path).replace(QStringLiteral("01.jpg"), QStringLiteral("02.jpg")))) {
                state.SkipWithError("cannot copy the sheet");
                return;
            }
            sheets.push_back(sheet);
            if (progressive)
                continue;
            BigSheet marked{
                dimensions + " baseline with restart markers",
                QString(sheet.path).replace(QStringLiteral("b/01.jpg"), QStringLiteral("r/01.jpg")), true,
                false, size};
            QFile source(sheet.path);
            if (!QDir().mkpath(marked.path.left(marked.path.lastIndexOf(u'/'))) ||
                !source.open(QIODevice::ReadOnly) ||
                !runTool(
                    jpegtran,
                    {QStringLiteral("-restart"), QStringLiteral("1"), QStringLiteral("-copy"),
                     QStringLiteral("all")},
                    [&](QProcess &p) {
                        p.write(source.readAll());
                        return p.waitForBytesWritten(30000) || p.bytesToWrite() == 0;
                    },
                    marked.path)) {
                state.SkipWithError("jpegtran failed");
                return;
            }
            sheets.push_back(marked);
        }
    }

    std::vector<std::vector<double>> windowMs(sheets.size()), plainMs(sheets.size()), riseKb(sheets.size()),
        nextMs(sheets.size());
    for (auto _ : state) {
        const bool windowFirst = windowMs[0].size() % 2 == 0;
        for (size_t i = 0; i < sheets.size(); ++i) {
            for (int step = 0; step < 2; ++step) {
                const bool isWindow = (step == 0) == windowFirst;
                const Opening opening = open(isWindow ? "window" : "plain", sheets[i].path);
                if (opening.ms < 0) {
                    state.SkipWithError(opening.failure.toStdString().c_str());
                    return;
                }
                if (isWindow) {
                    windowMs[i].push_back(opening.ms);
                    riseKb[i].push_back(opening.peakRiseKb);
                    nextMs[i].push_back(opening.nextMs);
                } else {
                    plainMs[i].push_back(opening.ms);
                }
            }
        }
    }
    for (size_t i = 0; i < sheets.size(); ++i) {
        const Bench::Medians m{Bench::median(windowMs[i]), Bench::median(plainMs[i])};
        Bench::addFigure(
            {"big sheet " + sheets[i].name + ", fresh process, to drawn / plain decode into memory",
             m.ratio(), "", sheets[i].markers ? 0.35 : 1.05, Bench::msDetail(m)});
        const Bench::Medians warm{Bench::median(windowMs[i]), Bench::median(nextMs[i])};
        if (warm.baseline > 0)
            Bench::addFigure(
                {"big sheet " + sheets[i].name + ", first sheet of a fresh process / the next one",
                 warm.ratio(), "", 0, Bench::msDetail(warm)});
        if (!sheets[i].progressive)
            continue;
        const QSize size = sheets[i].size;
        const double pictureBytes = double(size.width()) * size.height() * 4;
        const double allowedKb = (pictureBytes + coefficientBytes(size)) / 1024 + 60 * 1024;
        const double rise = Bench::median(riseKb[i]);
        Bench::addFigure(
            {"peak RSS rise opening the " + sheets[i].name + " sheet / (picture + coefficients + 60 MB)",
             rise / allowedKb, "", 1.0, Bench::format("%.0f MB / %.0f MB", rise / 1024, allowedKb / 1024)});
    }
}

} // namespace

BENCHMARK(BM_BigSheets)->Unit(benchmark::kMillisecond)->Iterations(3);

namespace BigSheets {

bool isChildSide(const QString &side)
{
    return side == QLatin1String("sheet-window") || side == QLatin1String("sheet-plain");
}

int runChild(const QString &side)
{
    return side == QLatin1String("sheet-window") ? runWindow() : runPlain();
}

} // namespace BigSheets
