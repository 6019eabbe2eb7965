// Opening a street in the real window, with the sample gazetteer and with the largest one the 16-bit
// key allows (32,767 streets, 1,000,000 link rows, Fixtures::largestGazetteer()). The sheets are 8 x 8, and
// loading the street's first sheet on its own is measured alongside and taken off, which leaves what opening
// a street costs beyond its sheet: the caption, the link rows, the buttons, the tab and the scroll; and the
// same with the window's pending paint done at once after it (the map page, the buttons and the
// bars) and, on X, drawn by the server, which is what the user waits for.
#include "fixtures.h"
#include "gazetteer.h"
#include "imagewidget.h"
#include "jpegdecoder.h"
#include "mapgeometry.h"
#include "maplink.h"
#include "memorytable.h"
#include "ratio.h"
#include "sheetfile.h"
#include "tfmain.h"

#include <QApplication>
#include <QTabWidget>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace {

/// A shown window over the sample gazetteer (0) or the large one (1), with tiny sheets.
TfMain &window(int gazetteer)
{
    static QTemporaryDir config;
    static std::map<int, std::unique_ptr<TfMain>> built;
    if (built.empty())
        Fixtures::atEndOfRun([] { built.clear(); });
    std::unique_ptr<TfMain> &w = built[gazetteer];
    if (!w) {
        TfMain::Startup startup;
        startup.placementFile = config.filePath(QStringLiteral("citymap-%1.INI").arg(gazetteer));
        if (gazetteer == 1) {
            startup.streetLines = Fixtures::largestGazetteer().streets;
            startup.linkLines = Fixtures::largestGazetteer().links;
        }
        w = std::make_unique<TfMain>(startup);
        w->setPicturesDir(Fixtures::tinySheetsDir());
        w->show();
        QApplication::processEvents();
    }
    return *w;
}

/// The street with the most links, the first such in table order.
int busiestStreet(const MemoryTable &links)
{
    std::map<int, int> counts;
    int best = 0;
    for (int r = 0; r < links.rowCount(); ++r) {
        const int key = links.integerAt(r, LinkField::UniKey);
        if (++counts[key] > counts[best] || (counts[key] == counts[best] && key < best))
            best = key;
    }
    return best;
}

void BM_OpenStreet(benchmark::State &state)
{
    const int gazetteer = int(state.range(0));
    TfMain &w = window(gazetteer);
    auto *pages = w.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    const int key =
        state.range(1) == 0 ? busiestStreet(*w.links()) : (gazetteer == 1 ? Fixtures::MostStreets : 2);
    const bool paint = state.range(2) != 0;

    // The sheet load the window does for the first button, on a widget of its own.
    w.ShowStreet(key);
    const int buttons = w.linkList()->Count();
    const QString firstSheet = MapGrid::sheetPath(w.picturesDir(), w.linkList()->Items(0)->PictNum);
    ImageWidget image;

    const Bench::Medians m = Bench::interleave(
        state,
        [&] {
            w.ShowStreet(key);
            if (paint)
                Fixtures::presentNow();
        },
        [&] { image.setPicture(JpegDecoder::decode(SheetFile::read(firstSheet))); },
        // As when a street is picked from the list: the list is in front.
        [&] {
            pages->setCurrentIndex(0);
            QApplication::processEvents();
        },
        [] { QApplication::processEvents(); });
    if (w.linkList()->Count() != buttons || w.currentPictureFile() != firstSheet)
        state.SkipWithError("the street did not open as it did the first time");

    const double beyondUs = (m.subject - m.baseline) * 1000;
    state.counters["buttons"] = buttons;
    state.counters["beyond_sheet_us"] = beyondUs;
    const std::string what =
        std::string(gazetteer == 1 ? "32,767 streets, 1,000,000 link rows" : "sample gazetteer") +
        ", street " + std::to_string(key) + " (" + std::to_string(buttons) + " links)" +
        (paint ? ", with paint" : "") + " (" + QApplication::platformName().toStdString() + ")";
    Bench::addFigure(
        {"opening a street beyond its sheet, " + what, beyondUs, " us", 0,
         Bench::format("total %.0f us - tiny sheet %.0f us", m.subject * 1000, m.baseline * 1000)});
}

} // namespace

BENCHMARK(BM_OpenStreet)
    ->ArgNames({"large", "street", "paint"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(201);
