/*
 * Checks that the application's scroll bar style paints fully opaque bars and leaves the bars'
 * behaviour as it was. Opacity is tested twice: from the brushes and pens used, by drawing a bar
 * on a device whose paint engine only records, and from the pixels, by rendering a bar into a
 * transparent image. The remaining tests click and move the bars of a map box in a shown window.
 * They all rely on initTestCase() having installed the style for the whole application.
 */
#include "imagewidget.h"
#include "mapscrollbox.h"
#include "scrollbarstyle.h"

#include <QApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTest>

#include <memory>

namespace {

/// A paint engine that draws nothing and notes every fill or stroke that is not one opaque colour:
/// gradients, translucent colours, and pixmaps or images with an alpha channel taller than an
/// arrow's glyph.
class FillRecorder : public QPaintEngine
{
public:
    // Claiming every feature keeps QPainter from emulating gradients or alpha itself, so they
    // reach the engine as the style asked for them.
    FillRecorder() : QPaintEngine(AllFeatures) {}

    // One entry for each offending fill, stroke or image, such as "rect fill"; empty means that
    // nothing was noted.
    QStringList translucent;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }
    void updateState(const QPaintEngineState &state) override
    {
        // The draw calls below carry no brush or pen, so the last ones set are kept here. A state
        // holds valid values only for what its flags mark as changed.
        if (state.state() & DirtyBrush)
            m_brush = state.brush();
        if (state.state() & DirtyPen)
            m_pen = state.pen();
    }
    void drawRects(const QRect *, int) override { fill(QStringLiteral("rect")); }
    void drawRects(const QRectF *, int) override { fill(QStringLiteral("rect")); }
    void drawPath(const QPainterPath &) override { fill(QStringLiteral("path")); }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override { fill(QStringLiteral("polygon")); }
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override { fill(QStringLiteral("polygon")); }
    void drawEllipse(const QRectF &) override { fill(QStringLiteral("ellipse")); }
    void drawLines(const QLineF *, int) override { stroke(QStringLiteral("line")); }
    void drawLines(const QLine *, int) override { stroke(QStringLiteral("line")); }
    void drawPoints(const QPointF *, int) override { stroke(QStringLiteral("point")); }
    void drawPixmap(const QRectF &r, const QPixmap &pm, const QRectF &) override
    {
        // The limit is on the target's height: 16 passes, 17 with an alpha channel is noted.
        if (pm.hasAlphaChannel() && r.height() > 16)
            translucent << QStringLiteral("pixmap");
    }
    void drawImage(const QRectF &r, const QImage &image, const QRectF &, Qt::ImageConversionFlags) override
    {
        if (image.hasAlphaChannel() && r.height() > 16)
            translucent << QStringLiteral("image");
    }
    void drawTiledPixmap(const QRectF &r, const QPixmap &pm, const QPointF &) override
    {
        drawPixmap(r, pm, QRectF());
    }

private:
    static bool opaque(const QBrush &brush)
    {
        // Gradients, textures and hatching fail whatever their colours, because only SolidPattern
        // at alpha 255 passes. NoBrush passes because it paints nothing.
        return brush.style() == Qt::NoBrush ||
               (brush.style() == Qt::SolidPattern && brush.color().alpha() == 255);
    }
    void fill(const QString &what)
    {
        if (!opaque(m_brush))
            translucent << what + QStringLiteral(" fill");
        // A shape is outlined with the current pen as well, so one call can add both a fill and a
        // stroke entry.
        stroke(what);
    }
    void stroke(const QString &what)
    {
        if (m_pen.style() != Qt::NoPen && !opaque(m_pen.brush()))
            translucent << what + QStringLiteral(" stroke");
    }

    QBrush m_brush;
    QPen m_pen;
};

// A paint device of a given size that hands QPainter the recorder as its engine; nothing is kept
// of the drawing but the recorder's notes.
class RecordingDevice : public QPaintDevice
{
public:
    explicit RecordingDevice(QSize size) : m_size(size) {}
    FillRecorder recorder;
    // The engine is a member and so lives as long as the device. The function is const but the
    // painter needs to change the engine, hence the cast.
    QPaintEngine *paintEngine() const override { return const_cast<FillRecorder *>(&recorder); }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        // 96 dpi and a ratio of 1 make one logical unit one device pixel, so the heights the
        // recorder sees are those the style used.
        switch (m) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 1;
        }
    }

private:
    QSize m_size;
};

/// Counts the paint events of the widgets it filters.
class PaintCount : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

QImage picture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

/// Shows `box`, 302 x 202, over a 1000 x 1000 picture; returns whether it was exposed.
bool showOverPicture(MapScrollBox &box)
{
    auto *image = new ImageWidget;
    box.setWidget(image);
    image->setPicture(picture(QSize(1000, 1000)));
    box.resize(302, 202);
    box.show();
    return QTest::qWaitForWindowExposed(&box);
}

} // namespace

class tst_ScrollBarStyle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fillsAreOpaque_data();
    void fillsAreOpaque();
    void paintedBarIsOpaque_data();
    void paintedBarIsOpaque();
    void barsStillWork_data();
    void barsStillWork();
    void movedBarPaintsNothingBeneath_data();
    void movedBarPaintsNothingBeneath();
};

// Qt Test runs this before the other tests and skips them if it fails, so none of them runs
// without the style.
void tst_ScrollBarStyle::initTestCase()
{
    ScrollBarStyle::install();
    QVERIFY(qobject_cast<ScrollBarStyle *>(QApplication::style()));
    // A second install keeps the style there.
    QStyle *installed = QApplication::style();
    ScrollBarStyle::install();
    QCOMPARE(QApplication::style(), installed);
}

void tst_ScrollBarStyle::fillsAreOpaque_data()
{
    QTest::addColumn<bool>("ours");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("expectOpaque");

    const int enabled = int(QStyle::State_Enabled);
    const int hover = enabled | int(QStyle::State_MouseOver);
    const int pressed = enabled | int(QStyle::State_Sunken);
    // Fusion's own bars fill with gradients and translucent lines, which the recorder must notice.
    QTest::newRow("fusion, vertical") << false << int(Qt::Vertical) << 0 << enabled << false;
    QTest::newRow("vertical") << true << int(Qt::Vertical) << 0 << enabled << true;
    QTest::newRow("horizontal") << true << int(Qt::Horizontal) << 0 << enabled << true;
    QTest::newRow("thumb hovered") << true << int(Qt::Vertical) << int(QStyle::SC_ScrollBarSlider) << hover
                                   << true;
    QTest::newRow("thumb pressed") << true << int(Qt::Vertical) << int(QStyle::SC_ScrollBarSlider) << pressed
                                   << true;
    QTest::newRow("arrow pressed") << true << int(Qt::Horizontal) << int(QStyle::SC_ScrollBarAddLine)
                                   << pressed << true;
    QTest::newRow("disabled") << true << int(Qt::Vertical) << 0 << 0 << true;
}

void tst_ScrollBarStyle::fillsAreOpaque()
{
    QFETCH(bool, ours);
    QFETCH(int, orientation);
    QFETCH(int, active);
    QFETCH(int, state);
    QFETCH(bool, expectOpaque);

    // Fusion is created apart from the application's style and owned here; `style` only borrows
    // one of the two.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QVERIFY(fusion);
    QStyle *style = ours ? QApplication::style() : fusion.get();

    QScrollBar bar{Qt::Orientation(orientation)};
    bar.setRange(0, 1000);
    bar.setPageStep(100);
    bar.setValue(300);
    bar.resize(orientation == Qt::Vertical ? QSize(16, 600) : QSize(600, 16));
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = Qt::Orientation(orientation);
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = option.sliderValue = bar.value();
    option.pageStep = bar.pageStep();
    option.singleStep = bar.singleStep();
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SubControls(active);
    // Replaces the state that initFrom() read from the bar, so that the data row alone decides
    // between enabled, hovered, pressed and disabled.
    option.state = QStyle::State(state) |
                   (orientation == Qt::Horizontal ? QStyle::State_Horizontal : QStyle::State_None);
    // initFrom() took the palette group of an enabled bar, so the disabled row must switch it by
    // hand.
    if (!(option.state & QStyle::State_Enabled))
        option.palette.setCurrentColorGroup(QPalette::Disabled);

    RecordingDevice device(bar.size());
    {
        // The inner block ends the painter before the notes are read and the device is destroyed.
        QPainter painter(&device);
        style->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, &bar);
    }
    // The Fusion row is the control: if the recorder noticed nothing there, its empty list for our
    // style would prove nothing.
    if (expectOpaque)
        QCOMPARE(device.recorder.translucent, QStringList());
    else
        QVERIFY(!device.recorder.translucent.isEmpty());
}

void tst_ScrollBarStyle::paintedBarIsOpaque_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::newRow("100 %") << 1.0;
    QTest::newRow("200 %") << 2.0;
    // 16 x 300 becomes 24 x 450, and an edge at an odd coordinate lands between two pixels: 1 *
    // 1.5 = 1.5.
    QTest::newRow("150 %") << 1.5;
}

// Painted over a transparent image, every pixel of a bar comes out opaque: the bar covers its whole
// rectangle, at every scale.
void tst_ScrollBarStyle::paintedBarIsOpaque()
{
    QFETCH(qreal, scale);
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 1000);
    bar.setPageStep(100);
    bar.resize(16, 300);
    QImage image((QSizeF(bar.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    // DrawChildren comes without DrawWindowBackground, so render() adds no background of its own
    // and a pixel the bar leaves out stays transparent and is counted.
    bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int translucentPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            translucentPixels += qAlpha(line[x]) != 255;
    }
    QCOMPARE(translucentPixels, 0);
}

void tst_ScrollBarStyle::barsStillWork_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("value");
    // The box is 302 x 202: 2-pixel frame, 14-pixel bars, so the view is 284 x 184.
    QTest::newRow("down arrow") << "add line" << 8;
    // 202 - 2 * 2 - 14 = 184 is the visible height, and the bar starts at 0, so one page click
    // must end at 184.
    QTest::newRow("track below the thumb") << "add page" << 184;
}

// With the style installed the map's bars keep their behaviour: 8 pixels per arrow click, one
// visible extent per click in the track.
void tst_ScrollBarStyle::barsStillWork()
{
    QFETCH(QString, where);
    QFETCH(int, value);
    MapScrollBox box;
    QVERIFY(showOverPicture(box));
    QScrollBar *bar = box.verticalScrollBar();
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    const auto sc = where == "add line" ? QStyle::SC_ScrollBarAddLine : QStyle::SC_ScrollBarAddPage;
    // The style itself says where the part lies, so the click does not depend on the size of the
    // arrows or the thumb.
    const QRect r = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, sc, bar);
    QVERIFY(!r.isEmpty());
    QTest::mouseClick(bar, Qt::LeftButton, {}, r.center());
    QCOMPARE(bar->value(), value);
}

void tst_ScrollBarStyle::movedBarPaintsNothingBeneath_data()
{
    QTest::addColumn<int>("orientation");
    QTest::newRow("horizontal") << int(Qt::Horizontal);
    QTest::newRow("vertical") << int(Qt::Vertical);
}

// A bar covers every pixel of itself, so when its thumb moves the box beneath it (its frame and
// background) is not painted first: that paint would be a third of a drag step's.
void tst_ScrollBarStyle::movedBarPaintsNothingBeneath()
{
    QFETCH(int, orientation);
    MapScrollBox box;
    QVERIFY(showOverPicture(box));
    QScrollBar *bar = orientation == Qt::Horizontal ? box.horizontalScrollBar() : box.verticalScrollBar();
    PaintCount boxPaints, barPaints;
    // The filters go on after the window is exposed. Each sees only events sent to its own widget,
    // not to that widget's children, so repaints of the picture inside do not count for the box.
    box.installEventFilter(&boxPaints);
    bar->installEventFilter(&barPaints);
    bar->setValue(bar->value() + 50);
    // setValue() only schedules a repaint. Waiting for the bar's own paint first gives the zero
    // below its meaning: earlier, nothing would have been painted at all.
    QTRY_VERIFY(barPaints.count > 0);
    QCOMPARE(boxPaints.count, 0);
}

QTEST_MAIN(tst_ScrollBarStyle)
#include "tst_scrollbarstyle.moc"
