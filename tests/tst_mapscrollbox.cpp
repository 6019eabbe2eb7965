/*
 * Checks that a scroll box keeps its bars, their ranges and the image position in step with
 * pictures of changing size and with its own resizing. A test typically builds a MapView, gives
 * its image a plain picture of known size and then changes the picture, the box or a bar. The
 * results of a new picture or a resize are read without first running the event loop, so the
 * layout has to be complete when the changing call returns. The expected pixels hold for one
 * style, which is set before the first box is built.
 */
#include "imagewidget.h"
#include "mapscrollbox.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

namespace {

QImage picture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

/// A map scroll box showing an image widget, on screen.
struct MapView
{
    explicit MapView(QSize size = QSize(302, 202))
    {
        box.setWidget(image);
        box.resize(size);
        // Shown before it has a picture, because a scroll bar counts as visible only while its
        // window is shown. Tests that read isVisible rely on this.
        box.show();
    }
    QScrollBar *horizontal() const { return box.horizontalScrollBar(); }
    QScrollBar *vertical() const { return box.verticalScrollBar(); }
    QPoint positions() const { return QPoint(horizontal()->value(), vertical()->value()); }

    MapScrollBox box;
    // A plain pointer with no delete: the constructor hands the widget to the box, which owns it
    // from then on, as scroll areas do.
    ImageWidget *image = new ImageWidget;
};

/// What the scroll box shows, to compare the state right after a change with the settled one.
struct BoxState
{
    explicit BoxState(const MapView &view)
        : visible(view.box.visibleArea()), maxima(view.horizontal()->maximum(), view.vertical()->maximum()),
          pages(view.horizontal()->pageStep(), view.vertical()->pageStep()),
          bars(view.horizontal()->isVisible(), view.vertical()->isVisible())
    {
    }
    // Compares all fields, including ones added later. toString does not grow with them, so a new
    // field missing there could fail a comparison whose two printed states look alike.
    bool operator==(const BoxState &) const = default;

    QSize visible;
    QPoint maxima;
    QPoint pages;
    std::pair<bool, bool> bars;
};

// QCOMPARE finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// BoxState. The caller frees the returned array.
char *toString(const BoxState &s)
{
    return QTest::toString(QStringLiteral("visible %1x%2, maxima %3/%4, pages %5/%6, bars %7/%8")
                               .arg(s.visible.width())
                               .arg(s.visible.height())
                               .arg(s.maxima.x())
                               .arg(s.maxima.y())
                               .arg(s.pages.x())
                               .arg(s.pages.y())
                               .arg(s.bars.first)
                               .arg(s.bars.second));
}

// Asks the style where a part of the bar lies, in the bar's own coordinates, as the simulated
// clicks need it. The option is filled by hand because QScrollBar keeps its initStyleOption
// protected. The answer holds only for the bar's present value and range, as the thumb and the
// page areas beside it move with them.
QPoint centreOf(QScrollBar *bar, QStyle::SubControl control)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    if (bar->orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, control, bar).center();
}

// Turns the wheel one notch toward the user: -120 is 15 degrees in eighths of a degree. sendEvent
// delivers at once, so the effect can be checked on return.
void turnWheel(QWidget *target)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &wheel);
}

} // namespace

class tst_MapScrollBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void barsFollowPictureAtOnce_data();
    void barsFollowPictureAtOnce();
    void rangesFollowPictureWhileHidden();
    void smallPictureSitsAtOrigin();
    void steps_data();
    void steps();
    void clicksOnTheBars();
    void scrollsLiveWhileThumbIsDragged();
    void wheelScrollsNothing();
    void resizeClampsWithoutRecentring_data();
    void resizeClampsWithoutRecentring();
    void resizeClampsToTheLimitOnceTheOtherBarShows();
    void setValueClampsLikeTheMap_data();
    void setValueClampsLikeTheMap();
};

// The sizes below are worked out for Fusion: the box's WinPanel frame is 2 pixels wide on every side
// and a scroll bar 14 pixels thick. A 302 x 202 box is thus 298 x 198 inside, 284 x 184 with both bars.
void tst_MapScrollBox::initTestCase()
{
    // Set once, before the other tests run, so their boxes are measured under it; another style
    // may use other frame and bar widths.
    QApplication::setStyle(QStringLiteral("Fusion"));
}

void tst_MapScrollBox::barsFollowPictureAtOnce_data()
{
    QTest::addColumn<QSize>("before");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("horizontalBar");
    QTest::addColumn<bool>("verticalBar");
    QTest::addColumn<QSize>("visible");
    QTest::addColumn<QPoint>("maxima");

    // The bars depend on each other. In the case 299 x 185, the width exceeds 298 and brings the
    // horizontal bar, which leaves 184 in height; 185 exceeds that, so the vertical bar comes too
    // and leaves 284. The maxima are then 299 - 284 = 15 and 185 - 184 = 1.
    const struct
    {
        const char *name;
        QSize size;
        bool horizontal, vertical;
        QSize visible;
        QPoint maxima;
    } cases[] = {
        {"smaller", QSize(248, 148), false, false, QSize(298, 198), QPoint(0, 0)},
        {"exact fit", QSize(298, 198), false, false, QSize(298, 198), QPoint(0, 0)},
        {"one pixel wider", QSize(299, 148), true, false, QSize(298, 184), QPoint(1, 0)},
        {"one pixel taller", QSize(248, 199), false, true, QSize(284, 198), QPoint(0, 1)},
        {"wider, fits above the bar", QSize(299, 184), true, false, QSize(298, 184), QPoint(1, 0)},
        {"wider, too high once the bar shows", QSize(299, 185), true, true, QSize(284, 184), QPoint(15, 1)},
        {"taller, fits beside the bar", QSize(284, 199), false, true, QSize(284, 198), QPoint(0, 1)},
        {"taller, too wide once the bar shows", QSize(285, 199), true, true, QSize(284, 184), QPoint(1, 15)},
        {"a whole sheet", QSize(1790, 1210), true, true, QSize(284, 184), QPoint(1506, 1026)},
    };
    // Each case runs from both starting states, no bars and both bars. A 298 x 198 picture after a
    // sheet fits only if the old bars are left out of the reckoning, since with them just 284 x
    // 184 is free.
    for (const auto &c : cases) {
        QTest::addRow("%s, after a small picture", c.name)
            << QSize(10, 10) << c.size << c.horizontal << c.vertical << c.visible << c.maxima;
        QTest::addRow("%s, after a sheet", c.name)
            << QSize(1790, 1210) << c.size << c.horizontal << c.vertical << c.visible << c.maxima;
    }
}

void tst_MapScrollBox::barsFollowPictureAtOnce()
{
    QFETCH(QSize, before);
    QFETCH(QSize, size);
    QFETCH(bool, horizontalBar);
    QFETCH(bool, verticalBar);
    QFETCH(QSize, visible);
    QFETCH(QPoint, maxima);

    MapView view;
    view.image->setPicture(picture(before));
    QVERIFY(QTest::qWaitForWindowExposed(&view.box));

    view.image->setPicture(picture(size));
    // Taken before further events are processed, so a layout put off to the event loop shows as a
    // wrong state here.
    const BoxState now(view);
    QCOMPARE(now.bars, std::make_pair(horizontalBar, verticalBar));
    QCOMPARE(now.visible, visible);
    QCOMPARE(now.maxima, maxima);
    QCOMPARE(now.pages, QPoint(visible.width(), visible.height()));
    // Delivers what is still queued; the state must already be the final one and not move again.
    QCoreApplication::processEvents();
    QCOMPARE(BoxState(view), now);
}

// The window opens its first sheet before it is first shown.
void tst_MapScrollBox::rangesFollowPictureWhileHidden()
{
    // Built by hand because MapView shows its box in the constructor.
    MapScrollBox box;
    auto *image = new ImageWidget;
    box.setWidget(image);
    box.resize(302, 202);
    image->setPicture(picture(QSize(1790, 1210)));

    QCOMPARE(box.visibleArea(), QSize(284, 184));
    QCOMPARE(box.horizontalScrollBar()->maximum(), 1506);
    QCOMPARE(box.verticalScrollBar()->maximum(), 1026);
    // Positions set while hidden have to survive the layout that showing the box brings.
    box.horizontalScrollBar()->setValue(500);
    box.verticalScrollBar()->setValue(400);

    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.visibleArea(), QSize(284, 184));
    QCOMPARE(QPoint(box.horizontalScrollBar()->value(), box.verticalScrollBar()->value()), QPoint(500, 400));
    QCOMPARE(image->pos(), QPoint(-500, -400));
}

void tst_MapScrollBox::smallPictureSitsAtOrigin()
{
    MapView view;
    view.image->setPicture(picture(QSize(1790, 1210)));
    // Scrolled away from 0 first, so the return to the origin has something to undo.
    view.horizontal()->setValue(300);
    view.vertical()->setValue(300);

    view.image->setPicture(picture(QSize(100, 50)));
    QCOMPARE(view.positions(), QPoint(0, 0));
    QCOMPARE(view.image->pos(), QPoint(0, 0));
    QVERIFY(!view.horizontal()->isVisible());
    QVERIFY(!view.vertical()->isVisible());
}

void tst_MapScrollBox::steps_data()
{
    QTest::addColumn<QSize>("boxSize");
    QTest::addColumn<QPoint>("pages");

    QTest::newRow("302 x 202") << QSize(302, 202) << QPoint(284, 184);
    // 650 less the 4 of the frame and the 14 of a bar is 632, and 420 likewise gives 402. The page
    // steps must follow the resize while the single step stays 8.
    QTest::newRow("650 x 420") << QSize(650, 420) << QPoint(632, 402);
}

void tst_MapScrollBox::steps()
{
    QFETCH(QSize, boxSize);
    QFETCH(QPoint, pages);

    MapView view;
    view.image->setPicture(picture(QSize(1790, 1210)));
    view.box.resize(boxSize);
    QCOMPARE(view.horizontal()->singleStep(), 8);
    QCOMPARE(view.vertical()->singleStep(), 8);
    QCOMPARE(QPoint(view.horizontal()->pageStep(), view.vertical()->pageStep()), pages);
}

void tst_MapScrollBox::clicksOnTheBars()
{
    MapView view;
    view.image->setPicture(picture(QSize(1790, 1210)));
    QVERIFY(QTest::qWaitForWindowExposed(&view.box));

    // A page is the visible extent: 284 across, 184 down.
    const struct
    {
        QScrollBar *bar;
        int afterPage;
    } bars[] = {{view.horizontal(), 8 + 284}, {view.vertical(), 8 + 184}};
    for (const auto &[bar, afterPage] : bars) {
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, centreOf(bar, QStyle::SC_ScrollBarAddLine));
        QCOMPARE(bar->value(), 8);
        // The place is worked out again for this click, since the first one has moved the bar's
        // value.
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, centreOf(bar, QStyle::SC_ScrollBarAddPage));
        QCOMPARE(bar->value(), afterPage);
    }
    QCOMPARE(view.image->pos(), QPoint(-292, -192));
}

void tst_MapScrollBox::scrollsLiveWhileThumbIsDragged()
{
    MapView view;
    view.image->setPicture(picture(QSize(1790, 1210)));
    QVERIFY(QTest::qWaitForWindowExposed(&view.box));

    QScrollBar *bar = view.horizontal();
    const QPoint thumb = centreOf(bar, QStyle::SC_ScrollBarSlider);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, thumb);
    // The button stays down through the next checks, so the value and the image must move during
    // the drag and not only on release.
    QTest::mouseMove(bar, thumb + QPoint(40, 0));
    QVERIFY(bar->isSliderDown());
    QVERIFY(bar->value() > 0);
    QCOMPARE(view.image->x(), -bar->value());
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, thumb + QPoint(40, 0));
}

void tst_MapScrollBox::wheelScrollsNothing()
{
    MapView view;
    view.image->setPicture(picture(QSize(1790, 1210)));
    QVERIFY(QTest::qWaitForWindowExposed(&view.box));
    // Away from both ends, so a turn in either direction would change the value; at 0 a scroll
    // upward would go unseen.
    view.horizontal()->setValue(100);
    view.vertical()->setValue(100);

    for (QWidget *target :
         {static_cast<QWidget *>(view.image), view.box.viewport(), static_cast<QWidget *>(view.horizontal()),
          static_cast<QWidget *>(view.vertical())}) {
        turnWheel(target);
        QCOMPARE(view.positions(), QPoint(100, 100));
    }

    // The same turn does scroll a plain scroll area.
    QScrollArea plain;
    plain.setWidget(new QWidget);
    // A scroll area keeps the widget's own size by default, so this resize is what gives it a
    // range. The comparison proves that the simulated turn can scroll, without which the loop
    // above would show nothing.
    plain.widget()->resize(1790, 1210);
    plain.resize(302, 202);
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    turnWheel(plain.viewport());
    QVERIFY(plain.verticalScrollBar()->value() > 0);
}

// The sheet is 1790 x 1210; a 402 x 302 box shows 384 x 284 of it, so the positions go up to 1406 / 926.
void tst_MapScrollBox::resizeClampsWithoutRecentring_data()
{
    QTest::addColumn<QPoint>("positions");
    QTest::addColumn<QSize>("newSize");
    QTest::addColumn<QPoint>("maxima");
    QTest::addColumn<QPoint>("after");

    // Beyond both limits, so setValue stops at 1406 / 926. A box of 702 x 502 lowers the limits to
    // 1106 / 726 and pulls these positions along; one of 202 x 152 raises them to 1606 / 1076 and
    // the positions stay put.
    const QPoint atTheEnd(10000, 10000);
    // 684 x 484 visible
    QTest::newRow("larger, positions at the end")
        << atTheEnd << QSize(702, 502) << QPoint(1106, 726) << QPoint(1106, 726);
    QTest::newRow("larger, positions inside")
        << QPoint(100, 70) << QSize(702, 502) << QPoint(1106, 726) << QPoint(100, 70);
    // 184 x 134 visible
    QTest::newRow("smaller, positions at the end")
        << atTheEnd << QSize(202, 152) << QPoint(1606, 1076) << QPoint(1406, 926);
    QTest::newRow("smaller, positions inside")
        << QPoint(100, 70) << QSize(202, 152) << QPoint(1606, 1076) << QPoint(100, 70);
    // 1996 x 1396 inside: the sheet fits, no bars.
    QTest::newRow("larger than the sheet") << atTheEnd << QSize(2000, 1400) << QPoint(0, 0) << QPoint(0, 0);
    // 1790 across inside, but the vertical bar leaves 1776 of it.
    QTest::newRow("as wide as the sheet")
        << atTheEnd << QSize(1794, 502) << QPoint(14, 726) << QPoint(14, 726);
}

void tst_MapScrollBox::resizeClampsWithoutRecentring()
{
    QFETCH(QPoint, positions);
    QFETCH(QSize, newSize);
    QFETCH(QPoint, maxima);
    QFETCH(QPoint, after);

    MapView view(QSize(402, 302));
    view.image->setPicture(picture(QSize(1790, 1210)));
    QVERIFY(QTest::qWaitForWindowExposed(&view.box));
    view.horizontal()->setValue(positions.x());
    view.vertical()->setValue(positions.y());

    view.box.resize(newSize);
    QCOMPARE(QPoint(view.horizontal()->maximum(), view.vertical()->maximum()), maxima);
    QCOMPARE(view.positions(), after);
    QCOMPARE(view.image->pos(), -after);
}

void tst_MapScrollBox::resizeClampsToTheLimitOnceTheOtherBarShows()
{
    // A wide, low sheet in a tall box: no vertical bar until the box gets low.
    MapView view(QSize(571, 753));
    view.image->setPicture(picture(QSize(1790, 420)));
    QVERIFY(QTest::qWaitForWindowExposed(&view.box));
    // The box is 567 across inside, so the limit is 1790 - 567 = 1223 and 600 is accepted.
    view.horizontal()->setValue(600);
    QCOMPARE(view.horizontal()->value(), 600);
    QVERIFY(!view.vertical()->isVisible());

    // 1316 x 172 inside: the horizontal bar leaves 158 of the 420 in height, so the vertical bar
    // shows too and leaves 1302 across, 488 short of the sheet's 1790.
    view.box.resize(1320, 176);
    QVERIFY(view.vertical()->isVisible());
    QCOMPARE(view.horizontal()->maximum(), 488);
    // With the horizontal bar alone the limit would be 1790 - 1316 = 474. Clamping to that passing
    // value would leave the position at 474, short of the real end.
    QCOMPARE(view.horizontal()->value(), 488);
}

void tst_MapScrollBox::setValueClampsLikeTheMap_data()
{
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("clamped");

    QTest::newRow("value -10, maximum 0") << 0 << -10 << 0;
    QTest::newRow("value 0, maximum 0") << 0 << 0 << 0;
    QTest::newRow("value 30, maximum 0") << 0 << 30 << 0;
    QTest::newRow("value 70, maximum 0") << 0 << 70 << 0;
    QTest::newRow("value -10, maximum 50") << 50 << -10 << 0;
    QTest::newRow("value 0, maximum 50") << 50 << 0 << 0;
    QTest::newRow("value 30, maximum 50") << 50 << 30 << 30;
    QTest::newRow("value 70, maximum 50") << 50 << 70 << 50;
}

// The window leaves the clamp of a cell's target to the scroll bars. A picture 10 high keeps the
// vertical bar away, so the box shows 298 of the picture's width.
void tst_MapScrollBox::setValueClampsLikeTheMap()
{
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(int, clamped);

    MapView view;
    // For a maximum of 50 the picture is 348 wide and 298 of it show. For 0 it fits exactly and
    // needs no bar, but the value must be clamped all the same.
    view.image->setPicture(picture(QSize(298 + maximum, 10)));
    QScrollBar *bar = view.horizontal();
    QCOMPARE(bar->maximum(), maximum);
    bar->setValue(value);
    QCOMPARE(bar->value(), clamped);
}

QTEST_MAIN(tst_MapScrollBox)
#include "tst_mapscrollbox.moc"
