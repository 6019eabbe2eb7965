/*
 * Checks a scroll bar class that remembers its size hint, and its useIn(), which puts such a bar
 * into a scroll area. One test asks for the hint, changes a style or a font and asks again; the
 * other sees that a bar put in later takes over the old one's state and still scrolls the content.
 * ExtentStyle makes the sizes predictable, so that the expected hints can be worked out by hand.
 */
#include "scrollbar.h"

#include <QApplication>
#include <QProxyStyle>
#include <QScrollArea>
#include <QStyleFactory>
#include <QTest>

namespace {

/// Bars `extent` pixels thick, or as thick as the bar's font is high in pixels when `extent` is 0.
class ExtentStyle : public QProxyStyle
{
public:
    // The proxy style takes ownership of the Fusion style created here, which answers everything
    // that pixelMetric() below does not.
    explicit ExtentStyle(int extent)
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), m_extent(extent)
    {
    }

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        // An extent of 0 ties the thickness to the widget's font, so a change of font must change
        // the hint. Without a widget there is no font to ask and the result is 0.
        if (metric == PM_ScrollBarExtent)
            return m_extent > 0 || !widget ? m_extent : widget->font().pixelSize();
        if (metric == PM_ScrollBarSliderMin)
            return 10;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

private:
    int m_extent;
};

} // namespace

/// The bar keeps its size hint only while nothing that sizes it changes.
class tst_ScrollBar : public QObject
{
    Q_OBJECT
private slots:
    void hintFollowsWhatSizesTheBar_data();
    void hintFollowsWhatSizesTheBar();
    void areaKeepsItsScrolling();
};

void tst_ScrollBar::hintFollowsWhatSizesTheBar_data()
{
    // The length is two arrows, each as long as the bar is thick, plus the least thumb of 10: 17
    // gives 34 + 10 = 44, 23 gives 56 and 29 gives 68.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QSize>("hint");

    // A vertical bar: as wide as the extent, two arrows and the least thumb long.
    QTest::newRow("nothing") << QString() << QSize(17, 44);
    QTest::newRow("the bar's style") << QStringLiteral("bar style") << QSize(29, 68);
    QTest::newRow("the application's style") << QStringLiteral("application style") << QSize(29, 68);
    QTest::newRow("the bar's font") << QStringLiteral("bar font") << QSize(23, 56);
    QTest::newRow("the area's font") << QStringLiteral("area font") << QSize(23, 56);
}

void tst_ScrollBar::hintFollowsWhatSizesTheBar()
{
    QFETCH(QString, change);
    QFETCH(QSize, hint);

    const QString before = QApplication::style()->name();
    const bool byApplication = change == QLatin1String("application style");
    if (byApplication)
        QApplication::setStyle(new ExtentStyle(17));
    // QWidget::setStyle() takes no ownership. Declared before the area, these styles are destroyed
    // after the bar that uses them.
    ExtentStyle fixed(17);
    ExtentStyle byFont(0);
    ExtentStyle thick(29);
    QScrollArea area;
    ScrollBar::useIn(&area);
    auto *bar = area.verticalScrollBar();
    QVERIFY(dynamic_cast<ScrollBar *>(bar));
    // A style set on the bar itself would hide the application's, so in that case the bar gets
    // none.
    if (!byApplication)
        bar->setStyle(change.endsWith(QLatin1String("font")) ? &byFont : &fixed);
    // At 17 pixels the style that follows the font gives the same thickness as the fixed one, and
    // every case starts from the same hint.
    QFont font = area.font();
    font.setPixelSize(17);
    area.setFont(font);
    area.show();
    // Besides checking the start, this call gives the bar a hint to remember, which the change
    // below has to make it drop.
    QCOMPARE(bar->sizeHint(), QSize(17, 44));

    font.setPixelSize(23);
    // "nothing" has an empty change and matches no branch. In the last branch the font reaches the
    // bar by inheritance from the area.
    if (change == QLatin1String("bar style"))
        bar->setStyle(&thick);
    else if (byApplication)
        QApplication::setStyle(new ExtentStyle(29));
    else if (change == QLatin1String("bar font"))
        bar->setFont(font);
    else if (change == QLatin1String("area font"))
        area.setFont(font);
    QCOMPARE(bar->sizeHint(), hint);

    if (byApplication)
        QApplication::setStyle(before);
}

void tst_ScrollBar::areaKeepsItsScrolling()
{
    QScrollArea area;
    auto *content = new QWidget;
    content->resize(1000, 1000);
    area.setWidget(content);
    area.resize(200, 200);
    area.show();
    area.verticalScrollBar()->setSingleStep(7);
    area.verticalScrollBar()->setValue(300);
    // Put in only after the step and the value were set, so both have to be carried over from the
    // bar it replaces.
    ScrollBar::useIn(&area);
    QScrollBar *bar = area.verticalScrollBar();
    QVERIFY(dynamic_cast<ScrollBar *>(bar));
    QCOMPARE(bar->value(), 300);
    QCOMPARE(bar->singleStep(), 7);
    bar->setValue(420);
    // The content moving to -420 shows that the area listens to the new bar.
    QCOMPARE(content->y(), -420);
}

QTEST_MAIN(tst_ScrollBar)
#include "tst_scrollbar.moc"
