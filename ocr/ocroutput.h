#pragma once

#include "reading.h"

#include <QByteArray>
#include <QList>

class StreetMatcher;

/// What citymap-ocr writes: the sure proposals as link lines, every reading as a table, and the typed
/// links that no reading confirms.
namespace OcrOutput {

/// A link as the links file holds it.
struct Link
{
    int key = 0;
    int sheet = 0;
    int row = 0; ///< А 0
    int column = 0;
    friend auto operator<=>(const Link &, const Link &) = default;
};

/// A typed link that no reading in its cell fits, with the reading there that comes nearest.
struct Unconfirmed
{
    Link link;
    double score = 0;    ///< of the nearest reading, 0 when the cell has none
    QString nearestText; ///< empty when the cell has none
};

/// The sure readings as links, each once, by key, then sheet, row and column.
QList<Link> proposedLinks(const QList<Reading> &readings);
/// `links` as link lines "UniKey;PictNum;Letter;Kvadrat", Windows-1251 with CRLF.
QByteArray linkLines(const QList<Link> &links);
/// The readings as a UTF-8 table with a header line: sheet, row, column, x, y, width, height, angle,
/// confidence, status, keys, text.
QByteArray proposalsTable(const QList<Reading> &readings);

/// The links of `typed` that no reading in their cell fits (sure, or one of several), worst first: those
/// whose cell has nothing near their street's name, then by the nearest reading's score.
QList<Unconfirmed> unconfirmedLinks(const QList<Link> &typed, const QList<Reading> &readings,
                                    const StreetMatcher &streets);
/// `links` as a UTF-8 table with a header line: key, sheet, row, column, street, score, nearest reading.
QByteArray unconfirmedTable(const QList<Unconfirmed> &links, const StreetMatcher &streets);

} // namespace OcrOutput
