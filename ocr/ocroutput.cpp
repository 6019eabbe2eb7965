/*
 * Turns sheet readings into link lines and tab-separated tables, built in memory and returned as
 * bytes. Sure readings become links. Typed links are checked the other way round: each is looked
 * up by its cell among the readings there, and those without a fitting one are ranked by how close
 * the nearest text comes. No state is kept between calls, so order matters only where one
 * function's list feeds another.
 */
#include "ocroutput.h"

#include "cp1251.h"
#include "mapgeometry.h"
#include "streetmatcher.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <tuple>

namespace {

QString oneLine(QString text)
{
    text.replace(u'\t', u' ');
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text;
}

// The row indexes the letter table unchecked, so it must be a valid row counted from 0.
QString rowLetter(int row)
{
    return QString(QChar(MapGrid::RowLetters[size_t(row)]));
}

QString statusName(Reading::Status status)
{
    switch (status) {
    case Reading::Status::Sure:
        return QStringLiteral("sure");
    case Reading::Status::OneOf:
        return QStringLiteral("one-of");
    case Reading::Status::Unmatched:
        break;
    }
    return QStringLiteral("unmatched");
}

QString keyList(const QList<int> &keys)
{
    QStringList out;
    for (int key : keys)
        out.append(QString::number(key));
    return out.join(u',');
}

/// A cell of a sheet as one number, for the readings' index by cell.
qint64 cellKey(int sheet, int row, int column)
{
    // Sheet, row and column take separate bit ranges, so sheet 5, row 2, column 7 gives 5 * 2^40 +
    // 2 * 2^32 + 7. The cast to quint32 keeps a negative column from spreading its sign over the
    // upper bits.
    return (qint64(sheet) << 40) ^ (qint64(row) << 32) ^ qint64(quint32(column));
}

} // namespace

namespace OcrOutput {

QList<Link> proposedLinks(const QList<Reading> &readings)
{
    QList<Link> out;
    for (const Reading &r : readings) {
        if (r.status == Reading::Status::Sure)
            out.append({r.keys.front(), r.sheet, r.row, r.column});
    }
    // Sorting comes first because std::unique drops only neighbouring equals: two sure readings of
    // one street in one cell leave one link.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

QByteArray linkLines(const QList<Link> &links)
{
    QByteArray out;
    for (const Link &l : links) {
        const QString line =
            QStringLiteral("%1;%2;%3;%4").arg(l.key).arg(l.sheet).arg(rowLetter(l.row)).arg(l.column);
        out += *Cp1251::encode(line) + "\r\n";
    }
    return out;
}

QByteArray proposalsTable(const QList<Reading> &readings)
{
    QString out = QStringLiteral("sheet\trow\tcolumn\tx\ty\twidth\theight\tangle\tconfidence\tstatus\tkeys\ttext\n");
    for (const Reading &r : readings) {
        out += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t%9\t")
                   .arg(r.sheet)
                   .arg(rowLetter(r.row))
                   .arg(r.column)
                   .arg(r.box.x())
                   .arg(r.box.y())
                   .arg(r.box.width())
                   .arg(r.box.height())
                   .arg(QString::number(r.angle, 'f', 1))
                   .arg(r.confidence);
        // The free text is appended rather than passed through arg(), so a percent sign in it
        // cannot be taken for a place marker.
        out += statusName(r.status) + u'\t' + keyList(r.keys) + u'\t' + oneLine(r.text) + u'\n';
    }
    return out.toUtf8();
}

QList<Unconfirmed> unconfirmedLinks(const QList<Link> &typed, const QList<Reading> &readings,
                                    const StreetMatcher &streets)
{
    // The index holds pointers into `readings`, which must stay unchanged while it is in use.
    QHash<qint64, QList<const Reading *>> byCell;
    for (const Reading &r : readings)
        byCell[cellKey(r.sheet, r.row, r.column)].append(&r);
    QList<Unconfirmed> out;
    for (const Link &link : typed) {
        const QList<const Reading *> here = byCell.value(cellKey(link.sheet, link.row, link.column));
        // One fitting street among several is enough to confirm the link.
        const bool confirmed = std::any_of(here.begin(), here.end(), [&](const Reading *r) {
            return r->status != Reading::Status::Unmatched && r->keys.contains(link.key);
        });
        if (confirmed)
            continue;
        Unconfirmed u{link, 0, QString()};
        for (const Reading *r : here) {
            const double s = streets.score(r->text, link.key);
            // The empty check lets the first reading in even at score 0; on a tie the earlier
            // reading stays.
            if (u.nearestText.isEmpty() || s > u.score) {
                u.score = s;
                u.nearestText = r->text;
            }
        }
        out.append(u);
    }
    // Lowest score first, so links from cells without readings, left at 0, lead the list; equal
    // scores fall back to link order.
    std::stable_sort(out.begin(), out.end(), [](const Unconfirmed &a, const Unconfirmed &b) {
        return std::tie(a.score, a.link) < std::tie(b.score, b.link);
    });
    return out;
}

QByteArray unconfirmedTable(const QList<Unconfirmed> &links, const StreetMatcher &streets)
{
    QString out = QStringLiteral("key\tsheet\trow\tcolumn\tstreet\tscore\tnearest\n");
    for (const Unconfirmed &u : links) {
        out += QStringLiteral("%1\t%2\t%3\t%4\t")
                   .arg(u.link.key)
                   .arg(u.link.sheet)
                   .arg(rowLetter(u.link.row))
                   .arg(u.link.column);
        out += oneLine(streets.name(u.link.key)) + u'\t' + QString::number(u.score, 'f', 2) + u'\t' +
               oneLine(u.nearestText) + u'\n';
    }
    return out.toUtf8();
}

} // namespace OcrOutput
