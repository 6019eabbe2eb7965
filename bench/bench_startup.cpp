// From nothing to the first painted frame, in this process: the window built with the built-in
// gazetteer, shown, and painted at once when exposed, against a bare QMainWindow of the same size with
// a QTableView of the 2226 street names (already in memory as strings), shown and painted the same
// way. The bare window's model is a QStandardItemModel filled for each run, as a bare program would
// have it, or the least model a view needs. Each run builds and paints one window; the windows are
// destroyed untimed.
#include "fixtures.h"
#include "ratio.h"
#include "tfmain.h"

#include <QApplication>
#include <QMainWindow>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <memory>

namespace {

std::unique_ptr<QMainWindow> bareWindow(const QStringList &names, bool standardModel)
{
    auto window = std::make_unique<QMainWindow>();
    auto *view = new QTableView;
    if (standardModel) {
        auto *model = new QStandardItemModel(int(names.size()), 1, view);
        for (int r = 0; r < names.size(); ++r)
            model->setItem(r, new QStandardItem(names[r]));
        view->setModel(model);
    } else {
        view->setModel(new NamesModel(names, view));
    }
    window->setCentralWidget(view);
    window->resize(657, 525);
    if (!Fixtures::showPainted(*window))
        qFatal("the bare window was not painted");
    return window;
}

void BM_StartUp(benchmark::State &state)
{
    QTemporaryDir config;
    TfMain::Startup startup;
    startup.placementFile = config.filePath(QStringLiteral("citymap.INI"));
    const QStringList &names = Fixtures::sampleNames();
    const bool standardModel = state.range(0) == 0;

    std::unique_ptr<TfMain> window;
    std::unique_ptr<QMainWindow> bare;
    const Bench::Medians m = Bench::interleave(
        state,
        [&] {
            window = std::make_unique<TfMain>(startup);
            if (!Fixtures::showPainted(*window))
                qFatal("the window was not painted");
        },
        [&] { bare = bareWindow(names, standardModel); }, [] {},
        [&] {
            window.reset();
            bare.reset();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        });
    Bench::addFigure(
        {std::string("start-up to the first painted frame / bare QMainWindow, QTableView over ") +
             (standardModel ? "QStandardItemModel" : "a minimal model"),
         m.ratio(), "", 0, Bench::msDetail(m)});
}

} // namespace

BENCHMARK(BM_StartUp)
    ->ArgName("minimal_model")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(31);
