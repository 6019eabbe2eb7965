// citymap-fit: a 600-dpi A4 scan (4960 × 7016 pixels, the sheet 2.6 times its size) fitted from the
// file to the written sheet, against reading and decoding the scan alone; and the fit's accuracy over
// every sample sheet made twice into scans at scales, turns and brightnesses of their own, the grid found
// and given by its corners, matched against the original at each cell's centre.
#include "filebytes.h"
#include "fitscans.h"
#include "fixtures.h"
#include "ratio.h"
#include "scanfit.h"
#include "scanreader.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

constexpr int Columns = 4;
// The cells in sheet pixels: four columns of 410 and three rows of 370, so 1640 × 1110 from (75,
// 50). On a 1790 × 1210 sheet that leaves the same 75 and 50 pixels free on the far sides.
const QRect Grid(75, 50, Columns * 410, 3 * 370);

/// The fit without its findings; a failure's message goes to stderr.
ScanFit::Exit fitQuietly(const ScanFit::Options &options)
{
    return ScanFit::run(
        options, [](const QString &) {},
        [](const QString &message) { std::fprintf(stderr, "%s\n", qPrintable(message)); });
}

void BM_FitA4Scan(benchmark::State &state)
{
    QTemporaryDir dir;
    const QImage sheet(QDir(Fixtures::sheetsDir()).filePath(QStringLiteral("14.jpg")));
    FitScans::Placement placement;
    // At this scale a sheet 1790 pixels wide covers 4654 pixels of the 4960-pixel bed.
    placement.scale = 2.6;
    placement.turn = 1.2;
    placement.bed = 150;
    placement.bedSize = QSize(4960, 7016);
    ScanFit::Options options;
    options.scan = dir.filePath(QStringLiteral("a4-600dpi.jpg"));
    options.out = dir.filePath(QStringLiteral("14.jpg"));
    options.columns = Columns;
    // The scan is made and written once, before the measured runs, so neither side's time includes
    // making it.
    if (!writeFile(options.scan, FitScans::jpegOf(FitScans::makeScan(sheet, placement).image, 90))) {
        state.SkipWithError("cannot write the scan");
        return;
    }
    bool fitted = true;
    // The fit stands left of `&&` so that it still runs after an earlier failure. With `fitted`
    // first, the remaining runs would skip the work and report next to no time.
    const Bench::Medians m = Bench::interleave(
        state, [&] { fitted = fitQuietly(options) == ScanFit::Fitted && fitted; },
        [&] { benchmark::DoNotOptimize(ScanReader::read(options.scan).constBits()); });
    if (!fitted)
        state.SkipWithError("the grid was not found");
    Bench::addFigure({"citymap-fit, 600-dpi A4 scan 4960 x 7016 (file to written sheet)", m.subject, " ms",
                      2000, Bench::format("reading and decoding the scan alone %.0f ms", m.baseline)});
}

void BM_FitAccuracy(benchmark::State &state)
{
    QTemporaryDir dir;
    double worstFound = 0, worstCorners = 0;
    int scans = 0, found = 0;
    for (auto _ : state) {
        // Seeded inside the loop, so each pass draws the same placements and a figure can be
        // compared between runs.
        quint32 seed = 2027;
        const auto uniform = [&seed](double from, double to) {
            // The product wraps modulo 2^32, and the upper 24 bits give a fraction from 0 up to
            // but not including 1. A fraction of one half makes uniform(0.7, 2.0) return 1.35.
            // Each call advances the shared seed, so adding, dropping or reordering a draw changes
            // the placements that follow.
            seed = seed * 1664525u + 1013904223u;
            return from + (to - from) * double(seed >> 8) / double(1u << 24);
        };
        for (int scanNumber = 0; scanNumber < 60; ++scanNumber) {
            // Numbers 0 and 30 both give sheet 1, 29 and 59 both sheet 30. The seed runs on
            // between them, so the two scans of a sheet differ.
            const int sheetNumber = scanNumber % 30 + 1;
            const QImage sheet(
                QDir(Fixtures::sheetsDir())
                    .filePath(QStringLiteral("%1.jpg").arg(sheetNumber, 2, 10, QLatin1Char('0'))));
            // Grid holds only for this size. An image that failed to load has size 0 × 0 and is
            // passed over here too, before it counts as a scan.
            if (sheet.size() != QSize(1790, 1210))
                continue;
            FitScans::Placement placement;
            placement.scale = uniform(0.7, 2.0);
            placement.turn = uniform(-5, 5);
            placement.gain = uniform(0.8, 1.2);
            placement.bed = int(uniform(20, 200));
            // Only sheets 5, 10, 15 and so on are tilted; the others make no draw here.
            placement.tilt = sheetNumber % 5 == 0 ? uniform(-0.01, 0.01) : 0;
            const FitScans::Scan scan = FitScans::makeScan(sheet, placement);
            ScanFit::Options options;
            options.scan = dir.filePath(QStringLiteral("scan.jpg"));
            options.columns = Columns;
            writeFile(options.scan, FitScans::jpegOf(scan.image));
            ++scans;
            // This fit must come before `corners` is set below, as it has to find the grid
            // unaided.
            options.out = dir.filePath(QStringLiteral("found.jpg"));
            if (fitQuietly(options) != ScanFit::Fitted) {
                std::fprintf(stderr, "sheet %d at %.3f, turned %.2f°, gain %.2f, tilt %.4f: not found\n",
                             sheetNumber, placement.scale, placement.turn, placement.gain, placement.tilt);
            } else {
                ++found;
                // The written sheet is read back from its file, so the offset includes what saving
                // it did. Scans without a found grid add nothing here and show up in the last
                // figure instead.
                worstFound = std::max(worstFound, FitScans::largest(FitScans::cellOffsets(
                                                      QImage(options.out), sheet, Grid, QSize(410, 370))));
            }
            options.out = dir.filePath(QStringLiteral("corners.jpg"));
            // The corners are computed from the placement the scan was made with, so this second
            // fit measures the accuracy without the grid search.
            options.corners = FitScans::cornersIn(scan, Grid);
            if (fitQuietly(options) == ScanFit::Fitted)
                worstCorners =
                    std::max(worstCorners, FitScans::largest(FitScans::cellOffsets(QImage(options.out), sheet,
                                                                                   Grid, QSize(410, 370))));
        }
    }
    Bench::addFigure({"citymap-fit, largest cell-centre offset over the sample sheets, grid found",
                      worstFound, " px", 1.5,
                      Bench::format("grid found on %.0f of %.0f scans", found, scans)});
    Bench::addFigure({"citymap-fit, largest cell-centre offset over the sample sheets, --corners",
                      worstCorners, " px", 1.0, ""});
    Bench::addFigure({"citymap-fit, scans whose grid was not found", double(scans - found), "", 0, ""});
}

} // namespace

BENCHMARK(BM_FitA4Scan)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
// A second iteration would repeat the same scans and only double the counts.
BENCHMARK(BM_FitAccuracy)->Unit(benchmark::kMillisecond)->Iterations(1);
