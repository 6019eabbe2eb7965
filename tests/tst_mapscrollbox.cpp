#include "imagewidget.h"
#include "mapgeometry.h"
#include "mapscrollbox.h"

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
        box.show();
    }
    QScrollBar *horizontal() const { return box.horizontalScrollBar(); }
    QScrollBar *vertical() const { return box.verticalScrollBar(); }
    QPoint positions() const { return QPoint(horizontal()->value(), vertical()->value()); }

    MapScrollBox box;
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
    bool operator==(const BoxState &) const = default;

    QSize visible;
    QPoint maxima;
    QPoint pages;
    std::pair<bool, bool> bars;
};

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
    void barsFollowPictureAtOnce_data();
    void barsFollowPictureAtOnce();
    void rangesFollowPictureWhileHidden();
    void smallPictureSitsAtOrigin();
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

void tst_MapScrollBox::barsFollowPictureAtOnce_data()
{
    QTest::addColumn<QSize>("before");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("horizontalBar");
    QTest::addColumn<bool>("verticalBar");

    MapScrollBox probe;
    probe.resize(302, 202);
    const int inner = 302 - 2 * probe.frameWidth();
    const int innerHeight = 202 - 2 * probe.frameWidth();
    const int bar =
        probe.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, probe.verticalScrollBar());
    const struct
    {
        const char *name;
        QSize size;
        bool horizontal, vertical;
    } cases[] = {
        {"smaller", QSize(inner - 50, innerHeight - 50), false, false},
        {"exact fit", QSize(inner, innerHeight), false, false},
        {"one pixel wider", QSize(inner + 1, innerHeight - 50), true, false},
        {"one pixel taller", QSize(inner - 50, innerHeight + 1), false, true},
        {"wider, fits above the bar", QSize(inner + 1, innerHeight - bar), true, false},
        {"wider, too high once the bar shows", QSize(inner + 1, innerHeight - bar + 1), true, true},
        {"taller, fits beside the bar", QSize(inner - bar, innerHeight + 1), false, true},
        {"taller, too wide once the bar shows", QSize(inner - bar + 1, innerHeight + 1), true, true},
        {"a whole sheet", QSize(1790, 1210), true, true},
    };
    for (const auto &c : cases) {
        QTest::addRow("%s, after a small picture", c.name)
            << QSize(10, 10) << c.size << c.horizontal << c.vertical;
        QTest::addRow("%s, after a sheet", c.name)
            << QSize(1790, 1210) << c.size << c.horizontal << c.vertical;
    }
}

void tst_MapScrollBox::barsFollowPictureAtOnce()
{
    QFETCH(QSize, before);
    QFETCH(QSize, size);
    QFETCH(bool, horizontalBar);
    QFETCH(bool, verticalBar);

    MapView view;
    view.image->setPicture(picture(before));
    QVERIFY(QTest::qWaitForWindowExposed(&view.box));

    view.image->setPicture(picture(size));
    const BoxState now(view);
    QCOMPARE(now.bars, std::make_pair(horizontalBar, verticalBar));
    QCOMPARE(now.maxima, QPoint(qMax(0, size.width() - now.visible.width()),
                                qMax(0, size.height() - now.visible.height())));
    QCOMPARE(now.pages, QPoint(now.visible.width(), now.visible.height()));
    QCoreApplication::processEvents();
    QCOMPARE(BoxState(view), now);
}

// The window opens its first sheet before it is first shown.
void tst_MapScrollBox::rangesFollowPictureWhileHidden()
{
    MapScrollBox box;
    auto *image = new ImageWidget;
    box.setWidget(image);
    box.resize(302, 202);
    const QSize sheet(1790, 1210);
    image->setPicture(picture(sheet));

    const int bar = box.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, box.verticalScrollBar());
    const QSize visible = QSize(302, 202) - QSize(2 * box.frameWidth() + bar, 2 * box.frameWidth() + bar);
    QCOMPARE(box.visibleArea(), visible);
    QCOMPARE(box.horizontalScrollBar()->maximum(), sheet.width() - visible.width());
    QCOMPARE(box.verticalScrollBar()->maximum(), sheet.height() - visible.height());
    box.horizontalScrollBar()->setValue(500);
    box.verticalScrollBar()->setValue(400);

    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.visibleArea(), visible);
    QCOMPARE(QPoint(box.horizontalScrollBar()->value(), box.verticalScrollBar()->value()), QPoint(500, 400));
    QCOMPARE(image->pos(), QPoint(-500, -400));
}

void tst_MapScrollBox::smallPictureSitsAtOrigin()
{
    MapView view;
    view.image->setPicture(picture(QSize(1790, 1210)));
    view.horizontal()->setValue(300);
    view.vertical()->setValue(300);

    view.image->setPicture(picture(QSize(100, 50)));
    QCOMPARE(view.positions(), QPoint(0, 0));
    QCOMPARE(view.image->pos(), QPoint(0, 0));
    QVERIFY(!view.horizontal()->isVisible());
    QVERIFY(!view.vertical()->isVisible());
}

void tst_MapScrollBox::steps()
{
    MapView view;
    view.image->setPicture(picture(QSize(1790, 1210)));
    for (QSize size : {QSize(302, 202), QSize(650, 420)}) {
        view.box.resize(size);
        QCOMPARE(view.horizontal()->singleStep(), 8);
        QCOMPARE(view.vertical()->singleStep(), 8);
        QCOMPARE(view.horizontal()->pageStep(), view.box.visibleArea().width());
        QCOMPARE(view.vertical()->pageStep(), view.box.visibleArea().height());
    }
}

void tst_MapScrollBox::clicksOnTheBars()
{
    MapView view;
    view.image->setPicture(picture(QSize(1790, 1210)));
    QVERIFY(QTest::qWaitForWindowExposed(&view.box));

    for (QScrollBar *bar : {view.horizontal(), view.vertical()}) {
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, centreOf(bar, QStyle::SC_ScrollBarAddLine));
        QCOMPARE(bar->value(), 8);
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, centreOf(bar, QStyle::SC_ScrollBarAddPage));
        QCOMPARE(bar->value(), 8 + bar->pageStep());
    }
    QCOMPARE(view.image->pos(), -view.positions());
}

void tst_MapScrollBox::scrollsLiveWhileThumbIsDragged()
{
    MapView view;
    view.image->setPicture(picture(QSize(1790, 1210)));
    QVERIFY(QTest::qWaitForWindowExposed(&view.box));

    QScrollBar *bar = view.horizontal();
    const QPoint thumb = centreOf(bar, QStyle::SC_ScrollBarSlider);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, thumb);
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
    plain.widget()->resize(1790, 1210);
    plain.resize(302, 202);
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    turnWheel(plain.viewport());
    QVERIFY(plain.verticalScrollBar()->value() > 0);
}

void tst_MapScrollBox::resizeClampsWithoutRecentring_data()
{
    QTest::addColumn<QPoint>("positions");
    QTest::addColumn<QSize>("newSize");

    const QPoint atTheEnd(10000, 10000);
    QTest::newRow("larger, positions at the end") << atTheEnd << QSize(702, 502);
    QTest::newRow("larger, positions inside") << QPoint(100, 70) << QSize(702, 502);
    QTest::newRow("smaller, positions at the end") << atTheEnd << QSize(202, 152);
    QTest::newRow("smaller, positions inside") << QPoint(100, 70) << QSize(202, 152);
    QTest::newRow("larger than the sheet") << atTheEnd << QSize(2000, 1400);
    QTest::newRow("as wide as the sheet") << atTheEnd << QSize(1794, 502);
}

void tst_MapScrollBox::resizeClampsWithoutRecentring()
{
    QFETCH(QPoint, positions);
    QFETCH(QSize, newSize);

    MapView view(QSize(402, 302));
    const QSize sheet(1790, 1210);
    view.image->setPicture(picture(sheet));
    QVERIFY(QTest::qWaitForWindowExposed(&view.box));
    view.horizontal()->setValue(positions.x());
    view.vertical()->setValue(positions.y());
    const QPoint before = view.positions();

    view.box.resize(newSize);
    const QSize visible = view.box.visibleArea();
    const QPoint maxima(qMax(0, sheet.width() - visible.width()), qMax(0, sheet.height() - visible.height()));
    QCOMPARE(QPoint(view.horizontal()->maximum(), view.vertical()->maximum()), maxima);
    QCOMPARE(view.positions(), QPoint(qMin(before.x(), maxima.x()), qMin(before.y(), maxima.y())));
    QCOMPARE(view.image->pos(), -view.positions());
}

void tst_MapScrollBox::resizeClampsToTheLimitOnceTheOtherBarShows()
{
    // A wide, low sheet in a tall box: no vertical bar until the box gets low.
    MapView view(QSize(571, 753));
    view.image->setPicture(picture(QSize(1790, 420)));
    QVERIFY(QTest::qWaitForWindowExposed(&view.box));
    view.horizontal()->setValue(600);
    QCOMPARE(view.horizontal()->value(), 600);
    QVERIFY(!view.vertical()->isVisible());

    view.box.resize(1320, 176);
    QVERIFY(view.vertical()->isVisible());
    const int limit = 1790 - view.box.visibleArea().width();
    QCOMPARE(view.horizontal()->maximum(), limit);
    QCOMPARE(view.horizontal()->value(), limit);
}

void tst_MapScrollBox::setValueClampsLikeTheMap_data()
{
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");

    for (int maximum : {0, 50})
        for (int value : {-10, 0, 30, 70})
            QTest::addRow("value %d, maximum %d", value, maximum) << maximum << value;
}

// The window leaves the clamp of a cell's target to the scroll bars.
void tst_MapScrollBox::setValueClampsLikeTheMap()
{
    QFETCH(int, maximum);
    QFETCH(int, value);

    MapView view;
    view.image->setPicture(picture(QSize(view.box.visibleArea().width() + maximum, 10)));
    QScrollBar *bar = view.horizontal();
    QCOMPARE(bar->maximum(), maximum);
    bar->setValue(value);
    QCOMPARE(bar->value(), ClampScrollPosition(value, maximum));
}

QTEST_MAIN(tst_MapScrollBox)
#include "tst_mapscrollbox.moc"
