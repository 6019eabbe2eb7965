// One step of dragging the map in the real window, as the user drives it: a mouse move over the
// image while the left button is held, run through the window's own handler, then the window's
// pending paint done at once (bars, view and all) and, on X, drawn by the server. The map shows a
// full sheet in a 1280 x 1024 view. The baseline is a bare QScrollArea with a QLabel showing the same
// picture, in Qt's default style, its bars set to the same positions and painted the same way. The
// two windows stand side by side, neither covering the other. Steps come in runs, as in a drag, and
// turn back at the ends of the ranges. At 100 % and, run again with QT_SCALE_FACTOR=2, at 200 %.
#include "fixtures.h"
#include "jpegdecoder.h"
#include "mapscrollbox.h"
#include "ratio.h"
#include "tfmain.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <memory>

namespace {

const QSize ViewSize(1280, 1024);
// Steps in each run of one side: the first is left out, as it follows the other side's steps.
constexpr int StepsPerRun = 11;

/// Grows `window` until `area`'s viewport is exactly ViewSize.
bool fitView(QWidget &window, QAbstractScrollArea &area)
{
    for (int i = 0; i < 8 && area.viewport()->size() != ViewSize; ++i) {
        window.resize(window.size() + ViewSize - area.viewport()->size());
        QApplication::processEvents();
    }
    return area.viewport()->size() == ViewSize;
}

/// The next step along one direction, turning back at the ends of the bar's range.
int nextDelta(const QScrollBar *bar, int &delta)
{
    if (bar->value() + delta > bar->maximum() || bar->value() + delta < bar->minimum())
        delta = -delta;
    return delta;
}

void BM_DragStep(benchmark::State &state)
{
    const QImage picture = JpegDecoder::decode(Fixtures::sheet().bytes);

    QTemporaryDir config;
    TfMain::Startup startup;
    startup.placementFile = config.filePath(QStringLiteral("citymap-drag.INI"));
    TfMain window(startup);
    window.setPicturesDir(Fixtures::sheetsDir());
    if (!Fixtures::showPainted(window)) {
        state.SkipWithError("the window was not painted");
        return;
    }
    window.NavigatorClick(14);
    auto *map = window.findChild<MapScrollBox *>(QStringLiteral("ScrollBox1"));
    QWidget *image = map ? map->widget() : nullptr;

    std::unique_ptr<QStyle> defaultStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QScrollArea bare;
    bare.setStyle(defaultStyle.get());
    bare.horizontalScrollBar()->setStyle(defaultStyle.get());
    bare.verticalScrollBar()->setStyle(defaultStyle.get());
    auto *label = new QLabel;
    label->setPixmap(QPixmap::fromImage(picture));
    bare.setWidget(label);
    bare.resize(ViewSize + QSize(40, 40));
    if (!image || !fitView(window, *map) || !Fixtures::showPaintedBeside(bare, window) ||
        !fitView(bare, bare)) {
        state.SkipWithError("the views did not get 1280 x 1024 viewports side by side");
        return;
    }
    Fixtures::presentNow();

    // The button goes down in the middle of the view and stays down.
    const QPoint start = image->mapFrom(map->viewport(), QPoint(ViewSize.width() / 2, ViewSize.height() / 2));
    QMouseEvent press(QEvent::MouseButtonPress, start, image->mapToGlobal(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(image, &press);
    if (!QGuiApplication::overrideCursor()) { // the closed hand is up while a drag is under way
        state.SkipWithError("the press did not start a drag");
        return;
    }

    Fixtures::PaintCounter mapPaints, barePaints;
    image->installEventFilter(&mapPaints);
    label->installEventFilter(&barePaints);
    int mapDx = 7, mapDy = 5, bareDx = 7, bareDy = 5;
    const Bench::Medians m = Bench::alternateRuns(
        state, StepsPerRun,
        [&] {
            // The handler moves each bar by the pointer's offset from where the drag started.
            const int dx = nextDelta(map->horizontalScrollBar(), mapDx);
            const int dy = nextDelta(map->verticalScrollBar(), mapDy);
            const QPoint at = start - QPoint(dx, dy);
            QMouseEvent move(QEvent::MouseMove, at, image->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(image, &move);
            Fixtures::presentNow();
        },
        [&] {
            QScrollBar *h = bare.horizontalScrollBar();
            QScrollBar *v = bare.verticalScrollBar();
            h->setValue(h->value() + nextDelta(h, bareDx));
            v->setValue(v->value() + nextDelta(v, bareDy));
            Fixtures::presentNow();
        },
        [] { QApplication::processEvents(); });
    QMouseEvent release(QEvent::MouseButtonRelease, start, image->mapToGlobal(start), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(image, &release);
    if (mapPaints.count < StepsPerRun * int(state.iterations()) ||
        barePaints.count < StepsPerRun * int(state.iterations()))
        state.SkipWithError("a step did not paint");
    state.SetLabel(Fixtures::sheet().origin.toStdString());
    // Scaled (QT_SCALE_FACTOR=2, as bench/bench-x11 runs it a second time) each step paints four
    // times the pixels, and the bare area's share of the step grows with them. The goals hold what the
    // opaque scroll bars bring: without them a step costs as much as the bare area's, or more.
    const qreal scale = window.devicePixelRatio();
    Bench::addFigure({"drag step with paint, 1280 x 1024 view / bare QScrollArea, default style, scale " +
                          Bench::format("%g", scale) + " (" + QApplication::platformName().toStdString() +
                          ")",
                      m.ratio(), "", scale >= 2 ? 0.8 : 0.4, Bench::msDetail(m)});
}

} // namespace

BENCHMARK(BM_DragStep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(31);
