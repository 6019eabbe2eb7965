// Draws the sample city's 30 map sheets from a gazetteer (the built-in one, or the given files)
// and writes them as NN.jpg into the output folder. A build tool: the viewer itself only reads JPEG.

#include "citylayout.h"
#include "citymodel.h"
#include "gazetteer.h"
#include "gazetteeroptions.h"
#include "jpegwriter.h"
#include "loaderror.h"
#include "mapgeometry.h"
#include "mappalette.h"
#include "memorytable.h"

#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace CityLayout;

namespace {

// The map grid with margins on the right and at the bottom as wide as those it leaves on the left
// and at the top.
constexpr int MapLeft = MapGrid::FirstColumnLeft;
constexpr int MapTop = MapGrid::FirstRowTop;
constexpr int MapWidth = ColumnsPerSheet * MapGrid::ColumnWidth;
constexpr int MapHeight = RowsPerSheet * MapGrid::RowHeight;
constexpr int MarginRight = MapLeft;
constexpr int MarginBottom = MapTop;
constexpr int SheetWidth = MapLeft + MapWidth + MarginRight;
constexpr int SheetHeight = MapTop + MapHeight + MarginBottom;
const QRectF MapArea(MapLeft, MapTop, MapWidth, MapHeight);
constexpr int JpegQuality = 88;

using namespace MapPalette;

QRectF sheetArea(int sheet)
{
    const int index = sheet - 1;
    const int sx = index % SheetsAcross;
    const int sy = index / SheetsAcross;
    return {double(sx * MapWidth), double(sy * MapHeight), double(MapWidth), double(MapHeight)};
}

/// A small deterministic hash for the look of blocks: the same city always looks the same.
quint32 mix(quint32 a, quint32 b = 0, quint32 c = 0)
{
    quint32 h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

/// The blocks of one cell: the spaces between the streets that cross it, with houses around a
/// courtyard, or green in the park and in the odd square.
void paintBlocks(QPainter &painter, const CityModel &model, const QList<int> &pieces, GlobalCell cell)
{
    const QRectF r = CityModel::cellRect(cell);
    QList<double> xs = {r.left(), r.right()};
    QList<double> ys = {r.top(), r.bottom()};
    for (int i : pieces) {
        const QPainterPath &path = model.pieces()[i].path;
        for (int e = 0; e < path.elementCount(); e += 2) {
            const QPointF a = path.elementAt(e);
            const QPointF b = path.elementAt(e + 1);
            if (a.x() == b.x())
                xs.append(a.x());
            else
                ys.append(a.y());
        }
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    const bool park = isParkCell(cell);
    constexpr double Gap = 10;
    for (int i = 1; i < xs.size(); ++i) {
        for (int j = 1; j < ys.size(); ++j) {
            const double left = xs[i - 1] + (i > 1 ? Gap : 0);
            const double right = xs[i] - (i + 1 < xs.size() ? Gap : 0);
            const double top = ys[j - 1] + (j > 1 ? Gap : 0);
            const double bottom = ys[j] - (j + 1 < ys.size() ? Gap : 0);
            const QRectF block(QPointF(left, top), QPointF(right, bottom));
            if (block.width() < 6 || block.height() < 6)
                continue;
            const quint32 h = mix(cell.x * 64 + cell.y, i, j);
            if (park || h % 100 < 6) {
                painter.fillRect(block, Park);
                painter.setBrush(Tree);
                painter.setPen(Qt::NoPen);
                const int trees = int(block.width() * block.height() / 900);
                for (int t = 0; t < trees; ++t) {
                    const quint32 ht = mix(h, t);
                    const QPointF at(
                        block.left() + 5 + (ht % 1000) / 1000.0 * std::max(0.0, block.width() - 10),
                        block.top() + 5 + (ht / 1000 % 1000) / 1000.0 * std::max(0.0, block.height() - 10));
                    painter.drawEllipse(at, 4.5, 4.5);
                }
                continue;
            }
            painter.fillRect(block, Building);
            constexpr double Depth = 13;
            if (block.width() > 3 * Depth && block.height() > 3 * Depth)
                painter.fillRect(block.adjusted(Depth, Depth, -Depth, -Depth), Courtyard);
        }
    }
}

void paintRiver(QPainter &painter, const CityModel &model)
{
    const QPainterPath river = model.riverPath();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Bank, CityModel::RiverWidth + 5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(river);
    painter.setPen(QPen(Water, CityModel::RiverWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(river);
}

/// An embankment away from the river keeps to a canal of its own, on its south or east side.
void paintCanals(QPainter &painter, const CityModel &model, const QList<int> &pieces)
{
    constexpr double Width = 10;
    QPainterPath canals;
    for (int i : pieces) {
        const CityModel::Piece &p = model.pieces()[i];
        const CityModel::Street &s = model.streets()[p.street];
        if (!s.name.endsWith(QStringLiteral(" наб.")) || CityModel::bordersRiver(p.cell))
            continue;
        const double offset = CityModel::streetWidth(s.rank) / 2 + 3 + Width / 2;
        for (int e = 0; e + 1 < p.path.elementCount(); e += 2) {
            const QPointF a = p.path.elementAt(e);
            const QPointF b = p.path.elementAt(e + 1);
            const QPointF shift = a.x() == b.x() ? QPointF(offset, 0) : QPointF(0, offset);
            canals.moveTo(a + shift);
            canals.lineTo(b + shift);
        }
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Bank, Width + 2, Qt::SolidLine, Qt::SquareCap));
    painter.drawPath(canals);
    painter.setPen(QPen(Water, Width, Qt::SolidLine, Qt::SquareCap));
    painter.drawPath(canals);
}

void paintStreets(QPainter &painter, const CityModel &model, const QList<int> &pieces)
{
    painter.setBrush(Qt::NoBrush);
    for (int i : pieces) {
        const CityModel::Piece &p = model.pieces()[i];
        const double w = CityModel::streetWidth(model.streets()[p.street].rank);
        painter.setPen(QPen(Casing, w + 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(p.path);
    }
    for (int i : pieces) {
        const CityModel::Piece &p = model.pieces()[i];
        const CityModel::Street &s = model.streets()[p.street];
        const double w = CityModel::streetWidth(s.rank);
        painter.setPen(QPen(s.rank == CityModel::Rank::Major ? MajorFill : QColor(Qt::white), w,
                            Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(p.path);
        if (s.name.endsWith(QStringLiteral(" б-р"))) {
            painter.setPen(QPen(Tree, 3, Qt::SolidLine, Qt::FlatCap));
            painter.drawPath(p.path);
        }
    }
    // A square opens up around its name.
    for (int i : pieces) {
        const CityModel::Piece &p = model.pieces()[i];
        if (!model.streets()[p.street].name.endsWith(QStringLiteral(" пл.")) || p.label.text.isEmpty())
            continue;
        painter.setPen(QPen(Casing, 1.5));
        painter.setBrush(Plaza);
        painter.drawRoundedRect(p.label.bounds.adjusted(-8, -6, 8, 6), 6, 6);
    }
}

void paintLabel(QPainter &painter, const CityModel::Label &label, const QColor &ink, const QColor &halo)
{
    painter.save();
    painter.translate(label.centre);
    if (label.vertical)
        painter.rotate(-90);
    painter.setPen(QPen(halo, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(label.outline);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawPath(label.outline);
    painter.restore();
}

void paintGrid(QPainter &painter, const QRectF &area)
{
    painter.setPen(QPen(GridLine, 1.5));
    for (int c = 1; c < ColumnsPerSheet; ++c) {
        const double x = area.left() + c * MapGrid::ColumnWidth;
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
    for (int r = 1; r < RowsPerSheet; ++r) {
        const double y = area.top() + r * MapGrid::RowHeight;
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
}

QFont marginFont(int pixelSize)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    return font;
}

/// The map's frame, and the column numbers and row letters on all four sides of it.
void paintGridNames(QPainter &painter)
{
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(MapArea);

    QFont font = marginFont(26);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Ink);
    for (int c = 0; c < ColumnsPerSheet; ++c) {
        const double x = MapLeft + c * MapGrid::ColumnWidth;
        const QString number = QString::number(c + 1);
        painter.drawText(QRectF(x, 0, MapGrid::ColumnWidth, MapTop), Qt::AlignCenter, number);
        painter.drawText(QRectF(x, MapArea.bottom(), MapGrid::ColumnWidth, MarginBottom), Qt::AlignCenter,
                         number);
    }
    for (int r = 0; r < RowsPerSheet; ++r) {
        const double y = MapTop + r * MapGrid::RowHeight;
        const QString letter = QString(QChar(MapGrid::RowLetters[r]));
        painter.drawText(QRectF(0, y, MapLeft, MapGrid::RowHeight), Qt::AlignCenter, letter);
        painter.drawText(QRectF(MapArea.right(), y, MarginRight, MapGrid::RowHeight), Qt::AlignCenter,
                         letter);
    }
}

/// The sheet's own number in both top corners, framed.
void paintSheetNumber(QPainter &painter, int sheet)
{
    QFont font = marginFont(28);
    font.setBold(true);
    painter.setFont(font);
    for (const QRectF &corner : {QRectF(6, 6, MapLeft - 12, MapTop - 12),
                                 QRectF(MapArea.right() + 6, 6, MarginRight - 12, MapTop - 12)}) {
        painter.setPen(QPen(Ink, 2));
        painter.setBrush(Qt::white);
        painter.drawRect(corner);
        painter.drawText(corner, Qt::AlignCenter, QString::number(sheet));
    }
}

/// The neighbouring sheets' numbers: in the middle of the top and bottom edges, and at the first row
/// line at the sides.
void paintNeighbours(QPainter &painter, int sheet)
{
    painter.setFont(marginFont(18));
    painter.setPen(Ink);
    const int index = sheet - 1;
    const int sx = index % SheetsAcross;
    const int sy = index / SheetsAcross;
    const double midX = MapArea.center().x();
    const double sideY = MapTop + MapGrid::RowHeight;
    if (sy > 0)
        painter.drawText(QRectF(midX - 80, 0, 160, MapTop), Qt::AlignCenter,
                         QStringLiteral("▲ %1").arg(sheet - SheetsAcross));
    if (sy + 1 < SheetsDown)
        painter.drawText(QRectF(midX - 80, MapArea.bottom(), 160, MarginBottom), Qt::AlignCenter,
                         QStringLiteral("▼ %1").arg(sheet + SheetsAcross));
    if (sx > 0)
        painter.drawText(QRectF(0, sideY - 20, MapLeft, 40), Qt::AlignCenter,
                         QStringLiteral("◄ %1").arg(sheet - 1));
    if (sx + 1 < SheetsAcross)
        painter.drawText(QRectF(MapArea.right(), sideY - 20, MarginRight, 40), Qt::AlignCenter,
                         QStringLiteral("%1 ►").arg(sheet + 1));
}

void paintTitle(QPainter &painter)
{
    QFont title(QStringLiteral("DejaVu Serif"));
    title.setPixelSize(17);
    title.setItalic(true);
    painter.setFont(title);
    painter.setPen(Ink);
    painter.drawText(QRectF(MapLeft + 10, MapArea.bottom(), 170, MarginBottom),
                     Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Примерск"));
}

/// The pieces of streets a sheet shows: those in its cells and in the ring of cells around it, so
/// that streets run on across its edges, and apart those in its own cells, whose names it prints.
struct SheetPieces
{
    QList<GlobalCell> cells; ///< the sheet's cells and the ring around it
    QList<int> all;
    QList<int> inside;
};

SheetPieces piecesOfSheet(const QHash<int, QList<int>> &piecesByCell, const QRectF &area)
{
    SheetPieces found;
    const int x0 = int(area.left()) / MapGrid::ColumnWidth;
    const int y0 = int(area.top()) / MapGrid::RowHeight;
    for (int y = y0 - 1; y <= y0 + RowsPerSheet; ++y) {
        for (int x = x0 - 1; x <= x0 + ColumnsPerSheet; ++x) {
            const GlobalCell c{x, y};
            if (!isInside(c))
                continue;
            found.cells.append(c);
            const QList<int> here = piecesByCell.value(y * GridWidth + x);
            found.all.append(here);
            if (x >= x0 && x < x0 + ColumnsPerSheet && y >= y0 && y < y0 + RowsPerSheet)
                found.inside.append(here);
        }
    }
    return found;
}

/// Land, blocks, water and streets of the sheet's part of the city, in city pixels.
void paintCity(QPainter &painter, const CityModel &model, const QHash<int, QList<int>> &piecesByCell,
               const SheetPieces &pieces, const QRectF &area)
{
    painter.fillRect(area, Land);
    for (const GlobalCell &c : pieces.cells)
        paintBlocks(painter, model, piecesByCell.value(c.y * GridWidth + c.x), c);
    paintRiver(painter, model);
    paintCanals(painter, model, pieces.all);
    paintStreets(painter, model, pieces.all);
}

/// The names of the streets in the sheet's cells and of the river, in city pixels.
void paintNames(QPainter &painter, const CityModel &model, const SheetPieces &pieces, const QRectF &area)
{
    for (int i : pieces.inside) {
        const CityModel::Label &label = model.pieces()[i].label;
        if (!label.text.isEmpty())
            paintLabel(painter, label, Ink, Qt::white);
    }
    for (const CityModel::Label &label : model.riverLabels()) {
        if (area.intersects(label.bounds))
            paintLabel(painter, label, RiverInk, Water.lighter(110));
    }
}

QImage drawSheet(const CityModel &model, const QHash<int, QList<int>> &piecesByCell, int sheet)
{
    QImage image(SheetWidth, SheetHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const QRectF area = sheetArea(sheet);
    const SheetPieces pieces = piecesOfSheet(piecesByCell, area);
    const QPointF cityToSheet(MapLeft - area.left(), MapTop - area.top());
    painter.save();
    painter.setClipRect(MapArea);
    painter.translate(cityToSheet);
    paintCity(painter, model, piecesByCell, pieces, area);
    painter.restore();

    // The grid goes over the streets and under the names.
    painter.save();
    painter.setClipRect(MapArea);
    paintGrid(painter, MapArea);
    painter.translate(cityToSheet);
    paintNames(painter, model, pieces, area);
    painter.restore();

    paintGridNames(painter);
    paintSheetNumber(painter, sheet);
    paintNeighbours(painter, sheet);
    paintTitle(painter);
    painter.end();
    return image;
}

/// Adds the lines to the model through the program's own loading, so the sheets show what the
/// viewer will list.
void addGazetteer(CityModel &model, const QStringList &streetLines, const QStringList &linkLines)
{
    MemoryTable streets(Gazetteer::streetFields());
    MemoryTable links(Gazetteer::linkFields());
    Gazetteer::loadLines(streets, streetLines, 2);
    Gazetteer::loadLines(links, linkLines, 4);
    for (int row = 0; row < streets.recordCount(); ++row)
        model.addStreet(streets.integerAt(row, StreetField::UniKey),
                        streets.stringAt(row, StreetField::StreetName));
    for (int row = 0; row < links.recordCount(); ++row)
        model.addLink(links.integerAt(row, LinkField::UniKey), links.integerAt(row, LinkField::PictNum),
                      links.stringAt(row, LinkField::Letter), links.integerAt(row, LinkField::Kvadrat));
}

struct Options
{
    bool ownGazetteer = false; ///< read the two files below instead of the built-in lines
    QString streetsFile;
    QString linksFile;
    bool verbose = false;
    QString outputDir;
    QString recordFile; ///< the record of the sheets drawn before; empty: none kept
};

/// Reads the command line; shows the help and exits on a wrong one.
Options parseOptions(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Draws the sample city's map sheets 01.jpg to 30.jpg."));
    parser.addHelpOption();
    const GazetteerOptions gazetteer(parser);
    const QCommandLineOption verboseOption(
        QStringLiteral("verbose"), QStringLiteral("List the names that had to overlap another name."));
    parser.addOption(verboseOption);
    const QCommandLineOption recordOption(
        QStringLiteral("record"),
        QStringLiteral("Keep in FILE the SHA-256 of each sheet drawn. A sheet is written only where no file "
                       "is or where FILE says the one there was drawn here; any other file is left alone."),
        QStringLiteral("FILE"));
    parser.addOption(recordOption);
    parser.addPositionalArgument(QStringLiteral("DIR"), QStringLiteral("Folder to write the sheets into."));
    parser.process(app);
    if (parser.positionalArguments().size() != 1 ||
        parser.isSet(gazetteer.streets()) != parser.isSet(gazetteer.links()))
        parser.showHelp(2);
    return {parser.isSet(gazetteer.streets()),         parser.value(gazetteer.streets()),
            parser.value(gazetteer.links()),           parser.isSet(verboseOption),
            parser.positionalArguments().constFirst(), parser.value(recordOption)};
}

/// Builds the model from the gazetteer the options name and warns of the links it leaves out; false,
/// with the reason on stderr, when the gazetteer does not load.
bool loadModel(CityModel &model, const Options &options)
{
    try {
        const QStringList streetLines = options.ownGazetteer ? Gazetteer::fileLines(options.streetsFile)
                                                             : Gazetteer::builtinStreetLines();
        const QStringList linkLines =
            options.ownGazetteer ? Gazetteer::fileLines(options.linksFile) : Gazetteer::builtinLinkLines();
        addGazetteer(model, streetLines, linkLines);
    } catch (const LoadError &e) {
        std::fprintf(stderr, "citymap-drawsheets: line %d: %s\n", e.line(), e.what());
        return false;
    } catch (const CitymapError &e) {
        std::fprintf(stderr, "citymap-drawsheets: %s\n", e.what());
        return false;
    }
    for (const CityModel::Rejected &r : model.rejected())
        std::fprintf(stderr, "citymap-drawsheets: link %d;%d;%s;%d is not on the map, left out\n", r.key,
                     r.sheet, qPrintable(r.letter), r.column);
    return true;
}

/// The pieces of streets in each global cell, by y * GridWidth + x.
QHash<int, QList<int>> piecesByCell(const CityModel &model)
{
    QHash<int, QList<int>> byCell;
    for (int i = 0; i < model.pieces().size(); ++i) {
        const GlobalCell c = model.pieces()[i].cell;
        byCell[c.y * GridWidth + c.x].append(i);
    }
    return byCell;
}

struct LabelCounts
{
    int shrunk = 0;  ///< set smaller than full size
    int crowded = 0; ///< overlapping another name
};

/// Counts the names that had to give way, and with `listCrowded` lists those that overlap.
LabelCounts countLabels(const CityModel &model, bool listCrowded)
{
    LabelCounts counts;
    for (const CityModel::Piece &p : model.pieces()) {
        if (p.label.font.pixelSize() <
            CityModel::labelFont(model.streets()[p.street].rank, CityModel::FullLabelSize).pixelSize())
            ++counts.shrunk;
        if (!p.label.overlaps)
            continue;
        ++counts.crowded;
        if (listCrowded) {
            const SheetCell sc = toSheetCell(p.cell);
            std::printf("crowded: %d %s-%d %s\n", sc.sheet,
                        qPrintable(QString(QChar(MapGrid::RowLetters[sc.row]))), sc.column,
                        qPrintable(p.label.text));
        }
    }
    return counts;
}

/// Draws one sheet and saves it as a whole file or not at all; false, with the reason on stderr, on failure.
/// What is at a sheet's path before it is drawn.
enum class Present { Nothing, Drawn, Other, NotAFile };

/// The outcome of drawing one sheet.
enum class Outcome { Written, Kept, Failed };

/// Draws sheet `sheet` into `out` unless someone else's file is there (`present` Other or NotAFile):
/// a file of someone else's that holds exactly this sheet counts as drawn. The sheet's SHA-256 (hex) goes
/// into `hash` when the file holds it.
Outcome writeSheet(const CityModel &model, const QHash<int, QList<int>> &piecesByCell, const QDir &out,
                   int sheet, Present present, QByteArray &hash)
{
    if (present == Present::NotAFile)
        return Outcome::Kept;
    JpegWriter writer;
    writer.quality = JpegQuality;
    writer.optimiseHuffman = true;
    // A marker at the start of every row of blocks lets the viewer decode a sheet in bands side by side.
    writer.restartInRows = 1;
    QString error;
    const QByteArray jpeg = writer.write(drawSheet(model, piecesByCell, sheet), &error);
    const QString path = MapGrid::sheetPath(out.path(), sheet);
    if (present == Present::Other) {
        QFile there(path);
        if (jpeg.isEmpty() || !there.open(QIODevice::ReadOnly) || there.readAll() != jpeg)
            return Outcome::Kept;
        hash = QCryptographicHash::hash(jpeg, QCryptographicHash::Sha256).toHex();
        return Outcome::Written;
    }
    QSaveFile file(path);
    if (jpeg.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() ||
        !file.commit()) {
        std::fprintf(stderr, "citymap-drawsheets: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(error.isEmpty() ? file.errorString() : error));
        return Outcome::Failed;
    }
    hash = QCryptographicHash::hash(jpeg, QCryptographicHash::Sha256).toHex();
    return Outcome::Written;
}

/// The sheets drawn into the folder before, file name to SHA-256 (hex): "<hash>  <name>" lines.
QHash<QString, QByteArray> readRecord(const QString &path)
{
    QHash<QString, QByteArray> drawn;
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return drawn;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        const qsizetype gap = line.indexOf("  ");
        if (gap > 0)
            drawn.insert(QString::fromUtf8(line.sliced(gap + 2)), line.first(gap));
    }
    return drawn;
}

bool writeRecord(const QString &path, const QHash<QString, QByteArray> &drawn)
{
    QStringList names = drawn.keys();
    names.sort();
    QByteArray text;
    for (const QString &name : std::as_const(names))
        text += drawn[name] + "  " + name.toUtf8() + '\n';
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        std::fprintf(stderr, "citymap-drawsheets: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    }
    return true;
}

/// What is at sheet file `path`, by the record `drawn`.
Present present(const QString &path, const QHash<QString, QByteArray> &drawn)
{
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isFile()))
        return Present::NotAFile;
    if (!info.exists())
        return Present::Nothing;
    const auto recorded = drawn.constFind(info.fileName());
    if (recorded == drawn.cend())
        return Present::Other;
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) && hash.result().toHex() == *recorded
               ? Present::Drawn
               : Present::Other;
}

/// Draws all the sheets, several at a time, each as writeSheet() does; `drawn` becomes the record of what
/// the folder holds of them, `kept` lists the files left alone. False when any sheet failed.
bool writeSheets(const CityModel &model, const QHash<int, QList<int>> &piecesByCell, const QDir &out,
                 QHash<QString, QByteArray> &drawn, QStringList &kept)
{
    std::vector<Present> before(SheetCount + 1);
    for (int sheet = 1; sheet <= SheetCount; ++sheet)
        before[size_t(sheet)] = present(MapGrid::sheetPath(out.path(), sheet), drawn);
    std::vector<Outcome> outcomes(SheetCount + 1);
    std::vector<QByteArray> hashes(SheetCount + 1);
    std::atomic<int> nextSheet = 1;
    auto work = [&] {
        for (int sheet = nextSheet++; sheet <= SheetCount; sheet = nextSheet++)
            outcomes[size_t(sheet)] =
                writeSheet(model, piecesByCell, out, sheet, before[size_t(sheet)], hashes[size_t(sheet)]);
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back(work);
    for (std::thread &t : pool)
        t.join();
    bool written = true;
    for (int sheet = 1; sheet <= SheetCount; ++sheet) {
        const QString name = QFileInfo(MapGrid::sheetPath(out.path(), sheet)).fileName();
        switch (outcomes[size_t(sheet)]) {
        case Outcome::Written:
            drawn.insert(name, hashes[size_t(sheet)]);
            break;
        case Outcome::Kept:
            kept.append(name);
            drawn.remove(name);
            break;
        case Outcome::Failed:
            written = false;
            drawn.remove(name);
            break;
        }
    }
    return written;
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const Options options = parseOptions(app);

    CityModel model;
    if (!loadModel(model, options))
        return 1;
    model.layOut();
    const LabelCounts counts = countLabels(model, options.verbose);

    const QDir out(options.outputDir);
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "citymap-drawsheets: cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    QHash<QString, QByteArray> drawn = readRecord(options.recordFile);
    QStringList kept;
    const bool written = writeSheets(model, piecesByCell(model), out, drawn, kept);
    if (!kept.isEmpty())
        std::printf("citymap-drawsheets: left alone %lld file(s) in %s that were not drawn here: %s\n",
                    qlonglong(kept.size()), qPrintable(QDir::toNativeSeparators(out.path())),
                    qPrintable(kept.join(QStringLiteral(", "))));
    if (!options.recordFile.isEmpty() && !writeRecord(options.recordFile, drawn))
        return 1;
    if (!written)
        return 1;
    std::printf("%lld sheets written to %s; of %lld names %d were set smaller and %d had no free place\n",
                qlonglong(SheetCount - kept.size()), qPrintable(QDir::toNativeSeparators(out.path())),
                qlonglong(model.pieces().size()), counts.shrunk, counts.crowded);
    return 0;
}
