#pragma once

#include "namesmodel.h"

#include <QByteArray>
#include <QEvent>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class QWidget;

/// The data the benchmarks run on: a full-size sheet, folders of tiny sheets, and gazetteers of
/// the sample's size and far beyond it, generated the same way every run.
namespace Fixtures {

/// A sheet of the real size: Pictures/14.jpg beside the executable when the sample sheets are
/// built, or else one drawn here.
struct Sheet
{
    QString path;
    QByteArray bytes;
    QString origin;
    std::unique_ptr<QTemporaryDir> dir;
};
const Sheet &sheet();

/// The sample sheets' folder beside the executable when it holds sheet 14, or else a folder
/// holding the drawn sheet as 14.jpg (the first sheet of street 2).
QString sheetsDir();

/// A folder with an 8 x 8 sheet for every number from 1 to 30, so that opening any street of the
/// gazetteers here costs next to nothing beyond the street itself.
const QString &tinySheetsDir();

/// The JPEG file of `image` (RGB32) at `quality`, with libjpeg's standard Huffman tables.
QByteArray compress(const QImage &image, int quality);

/// The built-in gazetteer's street names, in table order.
const QStringList &sampleNames();

/// The most streets a gazetteer can have: the street key is a 16-bit integer.
constexpr int MostStreets = 32767;
/// The link rows of largestGazetteer().
constexpr int LargestLinks = 1000000;

/// The lines of a gazetteer, as the window takes them.
struct GazetteerLines
{
    QStringList streets;
    QStringList links;
};

/// The largest gazetteer the street key allows: MostStreets streets keyed by their line numbers, the
/// sample's names in turn, each lap after the first with its lap number appended (cut to keep within 29
/// characters); LargestLinks link rows with ascending keys, spread as evenly as they go over the
/// streets, sheets 1..30, rows А..В, columns 1..4. Built once; the run stops unless citymap-check,
/// built beside the benchmarks, accepts it.
const GazetteerLines &largestGazetteer();

/// Runs `destroy` at the end of the run, while the application object still exists: for the windows
/// that benchmarks build once and share.
void atEndOfRun(std::function<void()> destroy);
/// Runs what atEndOfRun() collected, the latest first.
void endRun();

/// Counts the paint events a widget receives (install it as the widget's event filter).
class PaintCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

/// Shows the top-level `window`, lets the events run until it is exposed, and paints it at once;
/// returns whether it was painted.
bool showPainted(QWidget &window);

/// Moves the shown `first` to the screen's top left and shows `window` as showPainted() does, just
/// right of it; returns whether it was painted and neither covers the other. An X server draws only
/// what can be seen, so a window half covered by its rival would be drawn for half the price.
bool showPaintedBeside(QWidget &window, QWidget &first);

/// Paints what is pending, now, as the event loop would, and on X waits until the server has drawn
/// it: a paint is done when the frame is on the screen, and what the server does for one window
/// must not be counted in the next window's time.
void presentNow();

} // namespace Fixtures
