#pragma once

#include "reading.h"
#include "textreader.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <vector>

class StreetMatcher;
struct Lettering;

/// Reads one sheet: finds its lettering, reads each piece upright with its own engine (a vertical piece
/// both ways up, keeping the reading that fits a street best), matches it against the streets and puts
/// it in the cell that holds its centre; fragments of one name that match nothing alone are tried
/// together, and a line that matches nothing whole is tried as two names one after the other (a name
/// printed twice along a long street, two names end to end). One per thread, as its engine.
class SheetReader
{
public:
    /// Throws CitymapError as TextReader does.
    explicit SheetReader(const StreetMatcher &streets);

    /// The readings of `sheet`, numbered `number`, in the order found; lettering outside the cells (the
    /// margins) is left out.
    QList<Reading> read(const QImage &sheet, int number);

private:
    /// `reading`, of `lettering` and fitting no street or only loosely, as two names one after the other on its line, each
    /// fitting a street and placed where its part of the line lies (its centre appended to `centres`);
    /// nothing when no split fits.
    QList<Reading> split(const Reading &reading, const Lettering &lettering, QSize sheetSize,
                         std::vector<QPointF> &centres, std::vector<QSizeF> &extents) const;

    /// Readings not sure of their street (unmatched, or "one of") that lie one after the other on a line
    /// and together fit one street, as a name a thin face breaks apart does, or a name and its type
    /// printed apart, become one reading of it.
    /// `turnedTexts` holds each reading's text read the other way up (empty where it was not).
    void joinFragments(QList<Reading> &readings, std::vector<QPointF> &centres, std::vector<QSizeF> &extents,
                       const std::vector<QString> &turnedTexts, QSize sheetSize) const;

    /// A reading that fits namesakes of several types ("Франко" of "Франко ул." and "Франко пр.") takes
    /// the one whose type is read alone at one of its line's ends, turned as it is, and joins it.
    /// `extents` holds each reading's length along its line and thickness across it.
    void joinTypes(QList<Reading> &readings, const std::vector<QPointF> &centres,
                   const std::vector<QSizeF> &extents) const;

    const StreetMatcher &m_streets;
    TextReader m_reader;
};
