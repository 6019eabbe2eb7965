// Draws a map harder to read than the sample city, for measuring citymap-ocr: names along their streets
// at every angle from -90 to 90 degrees, 16 to 26 pixels high, in four typefaces, with cross streets
// through the lettering (some under it, some over it), houses a few pixels from it, blur, noise and JPEG
// quality 80. Writes streets.txt, links.txt
// (Windows-1251, CRLF), Pictures/NN.jpg and labels.tsv (how each name is printed, UTF-8, for breaking
// the figures down) into the output folder. A measuring tool: nothing installs it.

#include "cp1251.h"
#include "gazetteer.h"
#include "jpegwriter.h"
#include "mapgeometry.h"
#include "mappalette.h"
#include "memorytable.h"
#include "random.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int Columns = 4;
constexpr int SheetWidth = MapGrid::sheetSize(Columns).width();
constexpr int SheetHeight = MapGrid::sheetSize(Columns).height();
// An upper limit: a cell holds fewer when the names run out or no free place is found.
constexpr int NamesPerCell = 3;
constexpr int JpegQuality = 80;
// The share of names whose cross street is drawn over the lettering, not under it, and the share of
// names printed on a block between houses beside their street rather than on it.
constexpr double CrossOverShare = 0.4;
constexpr double InBlockShare = 0.35;

using MapPalette::Building;
using MapPalette::Casing;
using MapPalette::Ink;
using MapPalette::Land;
// The houses' outlines, which this map draws close to the lettering.
const QColor Outline(0x8a, 0x7d, 0x6a);
// The default of --families; each family listed must be installed or the program stops with status
// 2.
const char *const Families = "DejaVu Sans,Liberation Serif,FreeSerif,FreeMono";
constexpr int SmallestName = 16;
constexpr int LargestName = 26;

struct Name
{
    // Counted from 1 over the names kept, not the key the source gazetteer gives the street.
    int key;
    QString text;
};

/// The street names of the given gazetteer that it holds once, each a street of this map.
QList<Name> uniqueNames(const QString &streetsFile)
{
    MemoryTable streets(Gazetteer::streetFields());
    Gazetteer::loadLines(streets, Gazetteer::fileLines(streetsFile), StreetField::Count);
    // Counting needs a full pass before any name can be kept. A name seen twice is dropped
    // altogether, so a printed name stands for one key: A, B, A, C gives (1, B) and (2, C).
    QHash<QString, int> count;
    for (int row = 0; row < streets.rowCount(); ++row)
        ++count[streets.stringAt(row, StreetField::StreetName)];
    QList<Name> out;
    for (int row = 0; row < streets.rowCount(); ++row) {
        const QString name = streets.stringAt(row, StreetField::StreetName);
        if (count.value(name) == 1)
            out.append({int(out.size()) + 1, name});
    }
    return out;
}

/// A 3 x 3 box blur, as a scan softens the print.
QImage blurred(const QImage &image)
{
    // The result goes to a second image because each pixel reads its neighbours' unblurred values;
    // blurring in place would feed finished pixels into the next ones.
    QImage out(image.size(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *to = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            int r = 0, g = 0, b = 0, n = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                const int yy = y + dy;
                // Neighbours beyond the edge are left out, and n sums the weights really used, so
                // borders do not darken: 12 inside the image, 9 on an edge, 7 in a corner. A lone
                // black pixel on white becomes 255 * 8 / 12 = 170.
                if (yy < 0 || yy >= image.height())
                    continue;
                const auto *from = reinterpret_cast<const QRgb *>(image.constScanLine(yy));
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = x + dx;
                    if (xx < 0 || xx >= image.width())
                        continue;
                    // The centre counts four times: a soft blur, not a smear.
                    const int w = dx == 0 && dy == 0 ? 4 : 1;
                    r += qRed(from[xx]) * w;
                    g += qGreen(from[xx]) * w;
                    b += qBlue(from[xx]) * w;
                    n += w;
                }
            }
            to[x] = qRgb(r / n, g / n, b / n);
        }
    }
    return out;
}

// Shifts the brightness of each pixel of a 32-bit image in place. One offset serves all three
// channels, so the noise is grey and not coloured, and the clamp stops a channel from spilling
// into its neighbour: 250 + 14 becomes 255. It takes a random number for each pixel, so the
// following sheet depends on it.
void addNoise(QImage &image, Random &random)
{
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int d = random.between(-14, 14);
            line[x] = qRgb(std::clamp(qRed(line[x]) + d, 0, 255), std::clamp(qGreen(line[x]) + d, 0, 255),
                           std::clamp(qBlue(line[x]) + d, 0, 255));
        }
    }
}

// Draws a wide line in the casing's colour and a white one over it, which leaves 1.5 pixels of
// casing on each side: width 10 lies on a line of 13. Flat caps end both lines at a and b, so the
// ends stay open. The painter's pen is left changed.
void drawStreet(QPainter &painter, QPointF a, QPointF b, double width)
{
    painter.setPen(QPen(Casing, width + 3, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(a, b);
    painter.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(a, b);
}

} // namespace

// Checks the options, then builds one sheet at a time: places the names, draws their streets and
// the crossings under them, adds houses, then lettering, the crossings over it and the grid, and
// finally blurs, roughens and saves the picture. That order decides what hides what. The three
// text files gather lines across all sheets and are written last. Returns 2 for bad options and 1
// when a file cannot be written.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Draws the OCR test map into OUTDIR."));
    parser.addHelpOption();
    const QCommandLineOption streetsOption(QStringLiteral("streets"),
                                           QStringLiteral("The street lines the names are taken from."),
                                           QStringLiteral("FILE"));
    const QCommandLineOption sheetsOption(QStringLiteral("sheets"), QStringLiteral("Sheets to draw (12)."),
                                          QStringLiteral("N"), QStringLiteral("12"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Random seed (1)."),
                                        QStringLiteral("S"), QStringLiteral("1"));
    const QCommandLineOption familiesOption(
        QStringLiteral("families"),
        QStringLiteral("The typefaces the names are printed in, comma-separated (%1).")
            .arg(QLatin1String(Families)),
        QStringLiteral("LIST"), QLatin1String(Families));
    const QCommandLineOption sizesOption(
        QStringLiteral("sizes"),
        QStringLiteral("The names' sizes in pixels, smallest-largest (%1-%2).")
            .arg(SmallestName)
            .arg(LargestName),
        QStringLiteral("MIN-MAX"), QStringLiteral("%1-%2").arg(SmallestName).arg(LargestName));
    const QCommandLineOption laneOption(
        QStringLiteral("lane-colour"),
        QStringLiteral("The colour of the lanes drawn over the lettering, #RRGGBB (the casings' %1).")
            .arg(Casing.name()),
        QStringLiteral("COLOUR"), Casing.name());
    parser.addOptions({streetsOption, sheetsOption, seedOption, familiesOption, sizesOption, laneOption});
    parser.addPositionalArgument(QStringLiteral("OUTDIR"), QStringLiteral("Where to write the map."));
    // Answers --help and unknown options by ending the program itself, so the checks below see
    // parsed options.
    parser.process(app);
    if (parser.positionalArguments().size() != 1 || !parser.isSet(streetsOption)) {
        std::fputs("usage: citymap-drawocrmap --streets FILE [--sheets N] [--seed S] [--families LIST] "
                   "[--sizes MIN-MAX] [--lane-colour COLOUR] OUTDIR\n",
                   stderr);
        return 2;
    }
    const QStringList families = parser.value(familiesOption).split(u',', Qt::SkipEmptyParts);
    const QStringList sizes = parser.value(sizesOption).split(u'-');
    // toInt gives 0 for text that is not a number, and a missing or extra dash gives 0 here, so
    // "16", "a-b" and "1-2-3" all fail the test for at least 6 below.
    const int smallest = sizes.size() == 2 ? sizes[0].toInt() : 0;
    const int largest = sizes.size() == 2 ? sizes[1].toInt() : 0;
    if (families.isEmpty() || smallest < 6 || largest < smallest || largest > 100) {
        std::fputs("citymap-drawocrmap: --families needs a typeface, --sizes MIN-MAX from 6 to 100\n",
                   stderr);
        return 2;
    }
    for (const QString &family : families) {
        // A family some foundries make is listed once for each ("Nimbus Mono PS [urw]").
        const QStringList installed = QFontDatabase::families();
        // Qt quietly replaces a missing typeface with another, and labels.tsv would then name a
        // family that was not printed, so absence is an error.
        if (std::none_of(installed.begin(), installed.end(), [&](const QString &f) {
                return f.compare(family, Qt::CaseInsensitive) == 0 ||
                       f.startsWith(family + QStringLiteral(" ["), Qt::CaseInsensitive);
            })) {
            std::fprintf(stderr, "citymap-drawocrmap: no typeface %s is installed\n", qPrintable(family));
            return 2;
        }
    }
    const QColor lane = QColor::fromString(parser.value(laneOption));
    if (!lane.isValid()) {
        std::fputs("citymap-drawocrmap: --lane-colour takes a colour such as #505050\n", stderr);
        return 2;
    }
    const QString out = parser.positionalArguments().front();
    QDir().mkpath(out + QStringLiteral("/Pictures"));
    // One generator feeds the shuffle, typefaces, places, houses and noise in turn. Adding,
    // removing or moving a draw changes everything drawn after it for the same seed.
    Random random(parser.value(seedOption).toULongLong());
    QList<Name> names = uniqueNames(parser.value(streetsOption));
    // Without the shuffle, a small map would print just the first names of the gazetteer.
    random.shuffle(names);

    QByteArray streetLines, linkLines;
    // The column order must match the arguments of the row written for each label below.
    QByteArray labelLines = "key\tsheet\tx\ty\tangle\tfamily\tsize\tbold\tblock\tcrossed\n";
    // Index of the next name to print. It runs on across cells and sheets, so no name is printed
    // twice on the map.
    int used = 0;
    // Text that is not a number reads as 0 and becomes one sheet; 150 becomes 99.
    const int sheets = std::clamp(parser.value(sheetsOption).toInt(), 1, 99);
    JpegWriter writer;
    writer.quality = JpegQuality;
    for (int sheet = 1; sheet <= sheets; ++sheet) {
        QImage image(SheetWidth, SheetHeight, QImage::Format_RGB32);
        image.fill(Land);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        struct Label
        {
            QPainterPath area; // the text's turned box, padded
            QPainterPath ink;  // the text's turned box
            QPointF centre;
            // Degrees, counter-clockwise from horizontal: 90 reads bottom to top.
            double angle;
            QFont font;
            QString text;
            // The text's advance, without the padding.
            double width;
            int key;
        };
        QList<Label> labels;
        for (int row = 0; row < MapGrid::RowCount; ++row) {
            for (int column = 1; column <= Columns; ++column) {
                const QRectF cell(MapGrid::FirstColumnLeft + (column - 1) * MapGrid::ColumnWidth,
                                  MapGrid::FirstRowTop + row * MapGrid::RowHeight, MapGrid::ColumnWidth,
                                  MapGrid::RowHeight);
                // Each pass tries one name in a fresh typeface and size. A name that finds no
                // place is not used up: the next pass, here or in a later cell, tries it again.
                for (int n = 0; n < NamesPerCell && used < names.size(); ++n) {
                    QFont font(families[random.below(int(families.size()))]);
                    font.setPixelSize(random.between(smallest, largest));
                    font.setBold(random.chance(0.25));
                    const QString text = names[used].text;
                    const QFontMetricsF metrics(font);
                    const double width = metrics.horizontalAdvance(text);
                    const double height = metrics.height();
                    for (int attempt = 0; attempt < 60; ++attempt) {
                        // Drawn in tenths of a degree, so 455 means 45.5.
                        const double angle = random.between(-900, 900) / 10.0;
                        QTransform turn;
                        // Qt's y axis points down and its positive turn is clockwise, hence the
                        // minus sign. The lettering must later be turned by the same -angle to
                        // fall inside this box.
                        turn.rotate(-angle);
                        // The box is centred on (0, 0), the point it turns about, with 6 pixels of
                        // padding on each side: a text of 100 by 20 gets 112 by 32.
                        const QRectF box(-width / 2 - 6, -height / 2 - 6, width + 12, height + 12);
                        const QPolygonF turned = turn.map(QPolygonF(box));
                        const QRectF extent = turned.boundingRect();
                        // Where the centre may lie so that the turned, padded box stays 4 pixels
                        // inside the cell. The extent is measured from the centre, so its left and
                        // top are negative: with an extent of -56 to 56 in a span of 0 to 200, the
                        // centre may lie from 60 to 140.
                        const QRectF room = cell.adjusted(-extent.left() + 4, -extent.top() + 4,
                                                          -extent.right() - 4, -extent.bottom() - 4);
                        // Too long for the cell at this angle; another attempt may turn it so that
                        // it fits.
                        if (room.width() <= 0 || room.height() <= 0)
                            continue;
                        // Adding 1 keeps the argument of below() positive when the room is
                        // narrower than a pixel.
                        const QPointF centre(room.left() + random.below(int(room.width()) + 1),
                                             room.top() + random.below(int(room.height()) + 1));
                        QPainterPath area;
                        area.addPolygon(turned.translated(centre));
                        bool free = true;
                        // Both boxes carry their padding, so the unpadded boxes of two names stay
                        // at least 12 pixels apart.
                        for (const Label &l : labels)
                            free = free && !l.area.intersects(area);
                        if (!free)
                            continue;
                        QPainterPath ink;
                        // Takes the 6 pixels of padding off again; houses beside a name on a block
                        // are tested against this tighter box.
                        ink.addPolygon(turn.map(QPolygonF(box.adjusted(6, 6, -6, -6))).translated(centre));
                        labels.append({area, ink, centre, angle, font, text, width, names[used].key});
                        const auto at = MapGrid::cellAt(centre, image.size());
                        // The gazetteer lines are added once the place is settled, so a name that
                        // never fits leaves no street or link behind.
                        streetLines +=
                            *Cp1251::encode(QStringLiteral("%1;%2").arg(names[used].key).arg(text)) + "\r\n";
                        linkLines += *Cp1251::encode(QStringLiteral("%1;%2;%3;%4")
                                                         .arg(names[used].key)
                                                         .arg(sheet)
                                                         .arg(QChar(MapGrid::RowLetters[size_t(at->row)]))
                                                         .arg(at->column)) +
                                     "\r\n";
                        ++used;
                        break;
                    }
                }
            }
        }
        // Each name's street: under the name, or for a name on a block beside it. Then a cross street
        // through the name, drawn under the lettering or, for some names, over it: a lane (one line of
        // the casing's colour) or a narrow street whose casing and fill cut through the glyphs.
        struct Cross
        {
            QPointF from, to;
            double width;
            bool lane;
        };
        // These crossings wait here until the lettering is on the sheet.
        QList<Cross> over;
        // Runs parallel to labels, one entry for each in the same order; the house loop reads both
        // by the same index.
        QList<bool> inBlock;
        for (const Label &l : labels) {
            const double a = qDegreesToRadians(l.angle);
            // Unit vectors along the text and at right angles to it, with y negated because it
            // grows downwards. At angle 0 they are (1, 0) and (0, 1), at 90 they are (0, -1) and
            // (1, 0).
            const QPointF along(std::cos(a), -std::sin(a));
            const QPointF across(std::sin(a), std::cos(a));
            // The street runs 60 pixels past each end of the name.
            const double reach = l.width / 2 + 60;
            const double streetWidth = l.font.pixelSize() + 6;
            const bool block = random.chance(InBlockShare);
            inBlock.append(block);
            // The offset clears half the lettering, half the street and a small gap. For 20 pixel
            // text the street is 26 wide, so its middle lies 14 + 13 + 4 to 10, or 31 to 37
            // pixels, from the name's, on a side picked at random.
            const QPointF street =
                block ? l.centre +
                            across * ((random.chance(0.5) ? 1 : -1) *
                                      (l.font.pixelSize() * 0.7 + streetWidth / 2 + random.between(4, 10)))
                      : l.centre;
            drawStreet(painter, street - along * reach, street + along * reach, streetWidth);
            // At least 50 degrees from the text's own direction, so the crossing cuts through the
            // name and does not run along it.
            const double cross = qDegreesToRadians(l.angle + random.between(50, 130));
            const QPointF crossAlong(std::cos(cross), -std::sin(cross));
            // At most 30% of the width from the centre, which keeps the crossing within the name:
            // up to 30 pixels for a text 100 wide.
            const QPointF middle = l.centre + along * (random.between(-30, 30) / 100.0 * l.width);
            const bool crossedOver = random.chance(CrossOverShare);
            // A crossing under the name is drawn at once, since no lettering exists yet. One over
            // it is put off, or the text would cover it.
            if (crossedOver)
                over.append({middle - crossAlong * 90, middle + crossAlong * 90, double(random.between(3, 6)),
                             random.chance(0.5)});
            else
                drawStreet(painter, middle - crossAlong * 90, middle + crossAlong * 90,
                           random.between(6, 12));
            labelLines += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t%9\t%10\n")
                              .arg(l.key)
                              .arg(sheet)
                              .arg(qRound(l.centre.x()))
                              .arg(qRound(l.centre.y()))
                              .arg(l.angle)
                              .arg(l.font.family())
                              .arg(l.font.pixelSize())
                              .arg(l.font.bold() ? "bold" : "regular")
                              .arg(block ? "block" : "street")
                              .arg(crossedOver ? "over" : "under")
                              .toUtf8();
        }
        // Houses close to the lettering: their outlines come within 1 to 4 pixels of a name's box, on
        // the blocks beside the streets and around the names printed on a block; never on the glyphs.
        for (int i = 0; i < 2600; ++i) {
            const QRectF house(random.between(MapGrid::FirstColumnLeft, SheetWidth - 60),
                               random.between(MapGrid::FirstRowTop, SheetHeight - 60), random.between(14, 46),
                               random.between(12, 36));
            QPainterPath area;
            const int margin = random.between(1, 4);
            area.addRect(house.adjusted(-margin, -margin, margin, margin));
            bool free = true;
            // A name on a block is tested by its bare box, so a house may come as near as the
            // margin; one on a street keeps its 6 pixels of padding as well.
            for (qsizetype k = 0; k < labels.size() && free; ++k)
                free = !(inBlock[k] ? labels[k].ink : labels[k].area).intersects(area);
            if (!free)
                continue;
            // A house stays off the streets: its corners, the middles of its sides and its centre are on
            // land.
            bool onLand = true;
            // Looks at nine points, at 0, half and full width and height: for a house 40 wide at x
            // = 100, columns 100, 120 and 140. The test reads the colours painted so far, so it
            // must run before the blur and noise change them, and an earlier house counts as taken
            // ground too.
            for (int fy = 0; fy <= 2 && onLand; ++fy) {
                for (int fx = 0; fx <= 2 && onLand; ++fx) {
                    const QPoint q(int(house.left() + house.width() * fx / 2),
                                   int(house.top() + house.height() * fy / 2));
                    onLand = image.rect().contains(q) && image.pixel(q) == Land.rgb();
                }
            }
            if (!onLand)
                continue;
            painter.setPen(QPen(Outline, 1));
            painter.setBrush(Building);
            painter.drawRect(house);
        }
        painter.setBrush(Qt::NoBrush);
        for (const Label &l : labels) {
            // Saving and restoring the painter keeps one name's shift and turn from adding to the
            // next one's.
            painter.save();
            painter.translate(l.centre);
            painter.rotate(-l.angle);
            painter.setFont(l.font);
            painter.setPen(Ink);
            const QFontMetricsF metrics(l.font);
            // Sets the baseline so that the text's height is centred on the label's centre. With
            // ascent 15 and descent 5 the baseline lies 5 below it, and the text reaches from -10
            // to 10.
            painter.drawText(QPointF(-l.width / 2, (metrics.ascent() - metrics.descent()) / 2), l.text);
            painter.restore();
        }
        for (const Cross &c : over) {
            if (c.lane) {
                // A lane is thinner than a street of the same width value: 4 gives a line of 2.5
                // pixels.
                painter.setPen(QPen(lane, 1.5 + c.width / 4, Qt::SolidLine, Qt::FlatCap));
                painter.drawLine(c.from, c.to);
            } else {
                drawStreet(painter, c.from, c.to, c.width);
            }
        }
        // Partly transparent, so streets and houses show through the grid. The loops run to
        // Columns and RowCount inclusive to draw the closing edge: 4 columns need 5 lines.
        painter.setPen(QPen(QColor(0x2b, 0x4f, 0x8a, 150), 1.5));
        for (int c = 0; c <= Columns; ++c)
            painter.drawLine(
                QPointF(MapGrid::FirstColumnLeft + c * MapGrid::ColumnWidth, MapGrid::FirstRowTop),
                QPointF(MapGrid::FirstColumnLeft + c * MapGrid::ColumnWidth,
                        SheetHeight - MapGrid::FirstRowTop));
        for (int r = 0; r <= MapGrid::RowCount; ++r)
            painter.drawLine(QPointF(MapGrid::FirstColumnLeft, MapGrid::FirstRowTop + r * MapGrid::RowHeight),
                             QPointF(SheetWidth - MapGrid::FirstColumnLeft,
                                     MapGrid::FirstRowTop + r * MapGrid::RowHeight));
        // The painter must let go of the image before the blurred copy replaces it.
        painter.end();
        // The blur comes first; in the other order it would smooth the noise away.
        image = blurred(image);
        addNoise(image, random);
        QString error;
        const QByteArray jpeg = writer.write(image, &error);
        QFile file(MapGrid::sheetPath(out + QStringLiteral("/Pictures"), sheet));
        // An empty result means the encoder failed, with its reason in error. A short write also
        // counts as failure, and the run stops before any of the text files is written.
        if (jpeg.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size()) {
            std::fprintf(stderr, "citymap-drawocrmap: cannot write %s %s\n", qPrintable(file.fileName()),
                         qPrintable(error));
            return 1;
        }
    }
    // Written after the last sheet, since each list covers the whole map. The bytes are already
    // encoded with their line ends, so the files are opened without text mode.
    for (const auto &[name, bytes] : {std::pair{QStringLiteral("streets.txt"), streetLines},
                                      std::pair{QStringLiteral("links.txt"), linkLines},
                                      std::pair{QStringLiteral("labels.tsv"), labelLines}}) {
        QFile file(out + u'/' + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "citymap-drawocrmap: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    // Reports the clamped sheet count and the names really placed, which may be fewer than the
    // cells could hold.
    std::printf("%d sheets, %d names\n", sheets, used);
    return 0;
}
