// One step of dragging the map: both scroll bars moved by (7, 5) pixels, then the 1280 x 1024 view
// repainted at once (repaint(), not a queued update). The map is the window's scroll box and image
// widget showing a full sheet; the baseline is a plain QScrollArea with a QLabel showing the same
// picture, scrolled by the same steps. The steps turn back at the ends of the ranges.
#include "fixtures.h"
#include "imagewidget.h"
#include "jpegdecoder.h"
#include "mapscrollbox.h"
#include "ratio.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>

namespace {

const QSize kView(1280, 1024);

/// Shows `area` with a viewport of exactly kView.
bool showAt(QAbstractScrollArea &area)
{
    area.resize(kView + QSize(40, 40));
    area.show();
    for (int i = 0; i < 5 && area.viewport()->size() != kView; ++i) {
        area.resize(area.size() + kView - area.viewport()->size());
        QApplication::processEvents();
    }
    return area.viewport()->size() == kView;
}

/// The drag position of one view, moving back and forth over its ranges.
class Drag
{
public:
    explicit Drag(QAbstractScrollArea &area) : m_area(area) {}

    void step()
    {
        move(m_area.horizontalScrollBar(), m_dx);
        move(m_area.verticalScrollBar(), m_dy);
        m_area.viewport()->repaint();
    }

private:
    static void move(QScrollBar *bar, int &delta)
    {
        if (bar->value() + delta > bar->maximum() || bar->value() + delta < bar->minimum())
            delta = -delta;
        bar->setValue(bar->value() + delta);
    }

    QAbstractScrollArea &m_area;
    int m_dx = 7;
    int m_dy = 5;
};

void BM_DragStep(benchmark::State &state)
{
    const QImage picture = JpegDecoder::decode(Fixtures::sheet().bytes);

    MapScrollBox map;
    auto *image = new ImageWidget;
    map.setWidget(image);
    image->setPicture(picture);

    QScrollArea bare;
    auto *label = new QLabel;
    label->setPixmap(QPixmap::fromImage(picture));
    bare.setWidget(label);

    if (!showAt(map) || !showAt(bare)) {
        state.SkipWithError("the views did not get a 1280 x 1024 viewport");
        return;
    }
    Fixtures::PaintCounter mapPaints, barePaints;
    image->installEventFilter(&mapPaints);
    label->installEventFilter(&barePaints);

    Drag mapDrag(map), bareDrag(bare);
    const Bench::Medians m = Bench::interleave(
        state, [&] { mapDrag.step(); }, [&] { bareDrag.step(); }, [] {},
        [] { QApplication::processEvents(); });
    if (mapPaints.count < int(state.iterations()) || barePaints.count < int(state.iterations()))
        state.SkipWithError("a step did not paint");
    state.SetLabel(Fixtures::sheet().origin.toStdString());
    Bench::addFigure(
        {"drag step, 1280 x 1024 / bare QScrollArea with a QLabel", m.ratio(), "", 1.2, Bench::msDetail(m)});
}

} // namespace

BENCHMARK(BM_DragStep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(301);
