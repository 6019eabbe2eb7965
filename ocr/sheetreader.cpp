#include "sheetreader.h"

#include "lettering.h"
#include "mapgeometry.h"
#include "streetmatcher.h"

#include <cmath>

namespace {

// Beyond this angle a piece may read upwards or downwards: its axis cannot tell which.
constexpr double SteepAngle = 70;

} // namespace

SheetReader::SheetReader(const StreetMatcher &streets) : m_streets(streets) {}

QList<Reading> SheetReader::read(const QImage &sheet, int number)
{
    QList<Reading> out;
    for (const Lettering &lettering : LetteringFinder::find(sheet)) {
        const auto cell = MapGrid::cellAt(lettering.centre, sheet.size());
        if (!cell)
            continue;
        TextReader::Text text = m_reader.read(lettering.upright, lettering.lines);
        StreetMatcher::Match match = m_streets.match(text.text);
        double angle = lettering.angle;
        if (std::abs(angle) >= SteepAngle && match.score < 1) {
            const TextReader::Text other = m_reader.read(LetteringFinder::turnedOver(lettering), lettering.lines);
            const StreetMatcher::Match otherMatch = m_streets.match(other.text);
            if (otherMatch.score > match.score ||
                (otherMatch.keys.isEmpty() && match.keys.isEmpty() && other.confidence > text.confidence)) {
                text = other;
                match = otherMatch;
                angle = angle > 0 ? angle - 180 : angle + 180;
            }
        }
        if (text.text.isEmpty())
            continue;
        Reading r;
        r.sheet = number;
        r.row = cell->row;
        r.column = cell->column;
        r.box = lettering.box;
        r.angle = angle;
        r.confidence = text.confidence;
        r.score = match.score;
        r.keys = match.keys;
        r.status = match.keys.isEmpty()       ? Reading::Status::Unmatched
                   : match.keys.size() == 1 ? Reading::Status::Sure
                                            : Reading::Status::OneOf;
        r.text = text.text;
        out.append(r);
    }
    return out;
}
