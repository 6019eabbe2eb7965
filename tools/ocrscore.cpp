// Scores citymap-ocr's output against the links that hold, for docs/ocr.md: the recall and precision of
// proposed-links.txt, and how many moved and true links unconfirmed-links.txt flags. Also makes the typed
// links with some moved to a wrong cell. A measuring tool: nothing installs it; bench/ocr-quality runs it.

#include "citymaperror.h"
#include "cp1251.h"
#include "gazetteer.h"
#include "mapgeometry.h"
#include "memorytable.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSet>

#include <cstdio>

namespace {

// A link cut down to the four numbers that identify it, so that whole files of links can be
// compared as sets.
struct Link
{
    int key;
    int sheet;
    int row; ///< А 0
    int column;
    friend bool operator==(const Link &, const Link &) = default;
    // Covers the same four fields as the equality above: QSet finds a link only if equal links
    // hash alike, so a field added to one must go into the other.
    friend size_t qHash(const Link &l, size_t seed = 0)
    {
        return qHashMulti(seed, l.key, l.sheet, l.row, l.column);
    }
};

// Gives one entry per table row, in table order and with repeats kept. The --move run counts along
// this order; where distinct links matter, the list goes through setOf.
QList<Link> linksIn(const QString &path)
{
    MemoryTable table(Gazetteer::linkFields());
    Gazetteer::loadLines(table, Gazetteer::fileLines(path), LinkField::Count);
    QList<Link> out;
    for (int row = 0; row < table.rowCount(); ++row) {
        // The length is tested before front(), which needs a non-empty string. A field with no
        // character or with several gets row -1.
        const QString letter = table.stringAt(row, LinkField::Letter);
        out.append({table.integerAt(row, LinkField::UniKey), table.integerAt(row, LinkField::PictNum),
                    letter.size() == 1 ? MapGrid::rowIndex(letter.front()) : -1,
                    table.integerAt(row, LinkField::Kvadrat)});
    }
    return out;
}

/// The links of unconfirmed-links.txt: a header, then key, sheet, row letter and column first.
QList<Link> unconfirmedIn(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CitymapError(QStringLiteral("cannot read %1").arg(path));
    QList<Link> out;
    // Skipping empty parts drops the piece after the last newline.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines.mid(1)) {
        // A line with fewer than four fields is passed over without an error, and fields after the
        // fourth are ignored. A number that does not convert becomes 0.
        const QStringList f = line.split(u'\t');
        if (f.size() >= 4)
            out.append({f[0].toInt(), f[1].toInt(), MapGrid::rowIndex(f[2].front()), f[3].toInt()});
    }
    return out;
}

// Repeats collapse here, so figures taken from a set's size count distinct links, not lines.
QSet<Link> setOf(const QList<Link> &links)
{
    return QSet<Link>(links.begin(), links.end());
}

void print(const QString &text)
{
    std::puts(text.toUtf8().constData());
}

} // namespace

// The three jobs are independent: each runs when its own options are set, so one call can do
// several, and a call with --truth alone just reads that file and returns 0. A missing --truth or
// a CitymapError gives exit code 2 with a message on stderr.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "With --proposed: recall and precision of proposed links against --truth.\n"
        "With --move N --write FILE: --truth with every Nth link moved to another cell of its sheet where "
        "its street has no link, written as link lines.\n"
        "With --typed FILE --unconfirmed FILE: the share of moved links (typed, not in --truth) and of true "
        "ones that unconfirmed-links.txt flags."));
    parser.addHelpOption();
    const QCommandLineOption truth(QStringLiteral("truth"), QStringLiteral("The links that hold."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption proposed(QStringLiteral("proposed"), QStringLiteral("proposed-links.txt"),
                                      QStringLiteral("FILE"));
    const QCommandLineOption move(QStringLiteral("move"), QStringLiteral("Move every Nth link."),
                                  QStringLiteral("N"));
    const QCommandLineOption write(QStringLiteral("write"), QStringLiteral("Where the moved links go."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption typed(QStringLiteral("typed"), QStringLiteral("The typed links checked."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption unconfirmed(QStringLiteral("unconfirmed"),
                                         QStringLiteral("unconfirmed-links.txt"), QStringLiteral("FILE"));
    const QCommandLineOption columns(QStringLiteral("columns"), QStringLiteral("Columns a sheet has (4)."),
                                     QStringLiteral("N"), QStringLiteral("4"));
    parser.addOptions({truth, proposed, move, write, typed, unconfirmed, columns});
    // process() ends the program itself after --help or for an unknown option, so the code below
    // sees a command line that parsed.
    parser.process(app);
    if (!parser.isSet(truth)) {
        std::fputs("citymap-ocrscore: --truth is missing\n", stderr);
        return 2;
    }
    try {
        // The truth is kept twice: the list for its order and its repeats, the set for quick
        // lookups.
        const QList<Link> held = linksIn(parser.value(truth));
        const QSet<Link> heldSet = setOf(held);
        if (parser.isSet(proposed)) {
            const QSet<Link> got = setOf(linksIn(parser.value(proposed)));
            // intersect() changes the set it is called on, so it works on a copy; `got` must keep
            // its full size for the precision.
            const qsizetype right = QSet<Link>(got).intersect(heldSet).size();
            // With 100 true links, 90 proposed and 80 of those right, this prints "recall 0.8000
            // (80 of 100), precision 0.8889 (80 of 90)". The marker %2 stands twice in the text
            // and one arg() fills both. An empty proposal gives precision 0 instead of a division
            // by zero.
            print(QStringLiteral("recall %1 (%2 of %3), precision %4 (%2 of %5)")
                      .arg(double(right) / double(heldSet.size()), 0, 'f', 4)
                      .arg(right)
                      .arg(heldSet.size())
                      .arg(got.isEmpty() ? 0.0 : double(right) / double(got.size()), 0, 'f', 4)
                      .arg(got.size()));
        }
        if (parser.isSet(move) && parser.isSet(write)) {
            // toInt() gives 0 for text that is no number; the lower bound keeps the modulus below
            // from dividing by zero. So a bad N acts as 1 and picks each link.
            const int every = std::max(1, parser.value(move).toInt());
            const int columnCount = std::max(2, parser.value(columns).toInt());
            QByteArray out;
            int moved = 0;
            for (qsizetype i = 0; i < held.size(); ++i) {
                // The binding holds a copy, so changing row and column leaves `held` and `heldSet`
                // as they were read.
                auto [key, sheet, row, column] = held[i];
                // Picks the last link of each group of N: with N = 3 the indexes 2, 5, 8 and so
                // on.
                if (i % every == every - 1) {
                    // The next cell of the sheet, in reading order, where the street has no link.
                    for (int step = 1; step < columnCount * MapGrid::RowCount; ++step) {
                        // Cells are numbered from 0 along the rows, while columns count from 1.
                        // With 4 columns, row 1 and column 3 is cell 1 * 4 + 3 - 1 = 6; step 1
                        // gives 7, which is row 1, column 4, and step 2 gives 8, which is row 2,
                        // column 1. The modulus leads from the last cell back to the first.
                        const int cell =
                            (row * columnCount + column - 1 + step) % (columnCount * MapGrid::RowCount);
                        const Link to{key, sheet, cell / columnCount, cell % columnCount + 1};
                        // The target must not be a true link, because the --typed run tells moved
                        // links by their absence from --truth. If the street has a link in each
                        // cell tried, the loop runs out and the link stays where it was, not
                        // counted as moved.
                        if (!heldSet.contains(to)) {
                            row = to.row;
                            column = to.column;
                            ++moved;
                            break;
                        }
                    }
                }
                // Moved or not, each link is written, so the output has as many lines as the truth
                // has links, in the same order.
                out += *Cp1251::encode(QStringLiteral("%1;%2;%3;%4")
                                           .arg(key)
                                           .arg(sheet)
                                           .arg(QChar(MapGrid::RowLetters[size_t(row)]))
                                           .arg(column)) +
                       "\r\n";
            }
            QFile file(parser.value(write));
            if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size())
                throw CitymapError(QStringLiteral("cannot write %1").arg(file.fileName()));
            print(QStringLiteral("%1 of %2 links moved").arg(moved).arg(held.size()));
        }
        if (parser.isSet(typed) && parser.isSet(unconfirmed)) {
            // Kept as a list, so a link typed twice counts twice below, while the flagged links
            // are a set used just for lookups.
            const QList<Link> checked = linksIn(parser.value(typed));
            const QSet<Link> flagged = setOf(unconfirmedIn(parser.value(unconfirmed)));
            int moved = 0, movedFlagged = 0, kept = 0, keptFlagged = 0;
            // Being in the truth decides the group and being flagged decides the second counter,
            // where the bool adds 0 or 1. A good run has a high share in the moved group and a low
            // one in the kept group.
            for (const Link &l : checked) {
                if (heldSet.contains(l)) {
                    ++kept;
                    keptFlagged += flagged.contains(l);
                } else {
                    ++moved;
                    movedFlagged += flagged.contains(l);
                }
            }
            // For 50 moved links with 45 flagged and 1000 true ones with 20 flagged, the shares
            // are 0.9000 and 0.0200. A group without links shows 0 instead of dividing by zero.
            print(QStringLiteral("moved links flagged %1 (%2 of %3), true links flagged %4 (%5 of %6)")
                      .arg(moved ? double(movedFlagged) / moved : 0.0, 0, 'f', 4)
                      .arg(movedFlagged)
                      .arg(moved)
                      .arg(kept ? double(keptFlagged) / kept : 0.0, 0, 'f', 4)
                      .arg(keptFlagged)
                      .arg(kept));
        }
        return 0;
    } catch (const CitymapError &e) {
        std::fprintf(stderr, "citymap-ocrscore: %s\n", e.what());
        return 2;
    }
}
