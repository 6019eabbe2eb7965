#include "sheetreader.h"

#include "lettering.h"
#include "mapgeometry.h"
#include "streetmatcher.h"

#include <QLineF>
#include <QRectF>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Beyond this angle a piece may read upwards or downwards: its axis cannot tell which.
constexpr double SteepAngle = 70;
// Fragments of one name (a thin face broken apart).
struct FragmentLimits
{
    double reach;  // how far apart their centres may be in all, in pixels
    double gap;    // one after the next along their line
    double offset; // off their line
    size_t count;  // how many make a name
    double score;  // what their joined text must reach: a single reading's, so that a fit only loosely
                   // ahead of the next street is not taken from pieces
};
constexpr FragmentLimits Fragments{.reach = 220, .gap = 120, .offset = 24, .count = 5, .score = 0.62};
// Each of two names read as one line must fit its street this well.
constexpr double SplitScore = 0.75;
// A type printed apart from its name: how far beyond the name's end it may lie, in its own heights, and
// how far its angle may differ from the name's, in degrees.
constexpr double TypeReach = 3;
constexpr double TypeTurn = 20;

// A line read as garbage is read again when it has this many letters at least (less is a fragment or
// a type alone); larger by this much.
constexpr int MinRetryLetters = 5;
constexpr double RetryScale = 1.5;
// A line read as garbage is read again drawn darker when it has this many letters at least.
constexpr int MinFaintLetters = 3;

int letterCount(const QString &text)
{
    return int(std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLetter(); }));
}

} // namespace

SheetReader::SheetReader(const StreetMatcher &streets) : m_streets(streets) {}

QList<Reading> SheetReader::read(const QImage &sheet, int number)
{
    QList<Reading> out;
    std::vector<QPointF> centres;
    std::vector<QSizeF> extents;
    std::vector<QString> turnedTexts; // each reading's text read the other way up, where it was
    // Reads one piece; whether it fits a street.
    const auto readPiece = [&](const Lettering &lettering) {
        const auto cell = MapGrid::cellAt(lettering.centre, sheet.size());
        if (!cell)
            return false;
        TextReader::Text text = m_reader.read(lettering.upright, lettering.lines);
        StreetMatcher::Match match = m_streets.match(text.text);
        double angle = lettering.angle;
        QString turnedText;
        if (std::abs(angle) >= SteepAngle && match.score < 1) {
            TextReader::Text other = m_reader.read(LetteringFinder::turnedOver(lettering), lettering.lines);
            const StreetMatcher::Match otherMatch = m_streets.match(other.text);
            if (otherMatch.score > match.score ||
                (otherMatch.keys.isEmpty() && match.keys.isEmpty() && other.confidence > text.confidence)) {
                std::swap(text, other);
                match = otherMatch;
                angle = angle > 0 ? angle - 180 : angle + 180;
            }
            turnedText = other.text;
        }
        const bool turned = angle != lettering.angle;
        // Another drawing of the piece read; its reading is kept when it fits a street better, or one
        // street where the first fitted several.
        const auto readAgain = [&](const QImage &drawing) {
            const TextReader::Text again = m_reader.read(drawing, lettering.lines);
            const StreetMatcher::Match againMatch = m_streets.match(again.text);
            if (!againMatch.keys.isEmpty() && (match.keys.isEmpty() ? againMatch.score > match.score
                                                                     : againMatch.keys.size() == 1 &&
                                                                           againMatch.score >= match.score)) {
                text = again;
                match = againMatch;
                turnedText.clear();
            }
        };
        if (match.keys.size() != 1 && letterCount(text.text) >= MinRetryLetters) {
            // A garbled line, or one that fits several streets, is read again larger (the engine reads a
            // thin or broken face differently at another size); the new reading is kept when it fits a
            // street better, or one street where the first fitted several as well. A name the gazetteer
            // holds twice stays "one of": both its streets fit any reading of it equally.
            const QImage upright = turned ? LetteringFinder::turnedOver(lettering) : lettering.upright;
            readAgain(upright.scaled(upright.size() * RetryScale, Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation));
        }
        if (match.keys.size() != 1 && letterCount(text.text) >= MinFaintLetters) {
            // A thin face blurred grey reads better drawn darker, with the pixels around its ink.
            readAgain(turned ? LetteringFinder::turnedOver(lettering.faint()) : lettering.faint());
        }
        if (match.keys.size() > 1 && lettering.extended) {
            // Namesakes of several types: the type may be printed apart, beyond an end of the line, or
            // touch another name there. Only one of the namesakes may be taken.
            const QImage extended =
                turned ? LetteringFinder::turnedOver(lettering.extended()) : lettering.extended();
            const TextReader::Text again = m_reader.read(extended, 1);
            const StreetMatcher::Match againMatch = m_streets.match(again.text);
            if (againMatch.keys.size() == 1 && match.keys.contains(againMatch.keys.front()) &&
                againMatch.score >= StreetMatcher::MatchScore) {
                text = again;
                match = againMatch;
                turnedText.clear();
            }
        }
        if (text.text.isEmpty())
            return false;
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
        // Two names in one line fit no street, or one only loosely (the other name read as garbage).
        if (r.score < StreetMatcher::MatchScore && lettering.lines == 1) {
            const QList<Reading> parts = split(r, lettering, sheet.size(), centres, extents);
            if (!parts.isEmpty()) {
                out.append(parts);
                turnedTexts.resize(centres.size());
                return true;
            }
        }
        out.append(r);
        centres.push_back(lettering.centre);
        extents.emplace_back(lettering.length, lettering.thickness);
        turnedTexts.push_back(turnedText);
        return !r.keys.isEmpty();
    };
    LetteringFinder::find(sheet, readPiece);
    joinFragments(out, centres, extents, turnedTexts, sheet.size());
    joinTypes(out, centres, extents);
    return out;
}

QList<Reading> SheetReader::split(const Reading &reading, const Lettering &lettering, QSize sheetSize,
                                  std::vector<QPointF> &centres, std::vector<QSizeF> &extents) const
{
    const QStringList words = reading.text.split(u' ', Qt::SkipEmptyParts);
    if (words.size() < 2)
        return {};
    double bestScore = 0;
    qsizetype bestAt = 0;
    StreetMatcher::Match best[2];
    for (qsizetype at = 1; at < words.size(); ++at) {
        const StreetMatcher::Match first = m_streets.match(words.mid(0, at).join(u' '));
        if (first.keys.isEmpty() || first.score < SplitScore)
            continue;
        const StreetMatcher::Match second = m_streets.match(words.mid(at).join(u' '));
        if (second.keys.isEmpty() || second.score < SplitScore)
            continue;
        const double score = std::min(first.score, second.score);
        if (score > bestScore) {
            bestScore = score;
            bestAt = at;
            best[0] = first;
            best[1] = second;
        }
    }
    if (bestAt == 0)
        return {};
    // Each part's share of the line, by its letters; the text runs along the reading's angle.
    const QString firstText = words.mid(0, bestAt).join(u' ');
    const QString secondText = words.mid(bestAt).join(u' ');
    const double share = double(firstText.size() + 1) / double(reading.text.simplified().size() + 1);
    const double a = qDegreesToRadians(reading.angle);
    const QPointF along(std::cos(a), -std::sin(a));
    const QPointF start = lettering.centre - along * (lettering.length / 2);
    QList<Reading> out;
    for (int part = 0; part < 2; ++part) {
        const double from = part == 0 ? 0 : share * lettering.length;
        const double to = part == 0 ? share * lettering.length : lettering.length;
        const QPointF p0 = start + along * from;
        const QPointF p1 = start + along * to;
        const QPointF centre = (p0 + p1) / 2;
        const auto cell = MapGrid::cellAt(centre, sheetSize);
        if (!cell)
            continue;
        Reading r = reading;
        const double half = lettering.thickness / 2;
        r.box = QRectF(p0, p1).normalized().adjusted(-half, -half, half, half).toAlignedRect();
        r.row = cell->row;
        r.column = cell->column;
        r.score = best[part].score;
        r.keys = best[part].keys;
        r.status = r.keys.size() == 1 ? Reading::Status::Sure : Reading::Status::OneOf;
        r.text = part == 0 ? firstText : secondText;
        out.append(r);
        centres.push_back(centre);
        extents.emplace_back(to - from, lettering.thickness);
    }
    return out;
}

void SheetReader::joinFragments(QList<Reading> &readings, std::vector<QPointF> &centres,
                                std::vector<QSizeF> &extents, const std::vector<QString> &turnedTexts,
                                QSize sheetSize) const
{
    std::vector<int> loose;
    for (qsizetype i = 0; i < readings.size(); ++i) {
        if (readings[i].status != Reading::Status::Sure)
            loose.push_back(int(i));
    }
    std::vector<uchar> used(size_t(readings.size()), 0);
    QList<Reading> joined;
    std::vector<QPointF> joinedCentres;
    std::vector<QSizeF> joinedExtents;
    for (int seed : loose) {
        if (used[size_t(seed)])
            continue;
        std::vector<int> near;
        for (int j : loose) {
            if (!used[size_t(j)] && QLineF(centres[size_t(seed)], centres[size_t(j)]).length() <= Fragments.reach)
                near.push_back(j);
        }
        if (near.size() < 2)
            continue;
        // The fragments' common line: the main axis of their centres.
        double mx = 0, my = 0;
        for (int j : near) {
            mx += centres[size_t(j)].x();
            my += centres[size_t(j)].y();
        }
        mx /= double(near.size());
        my /= double(near.size());
        double sxx = 0, syy = 0, sxy = 0;
        for (int j : near) {
            const double dx = centres[size_t(j)].x() - mx, dy = centres[size_t(j)].y() - my;
            sxx += dx * dx;
            syy += dy * dy;
            sxy += dx * dy;
        }
        const double phi = 0.5 * std::atan2(2 * sxy, sxx - syy);
        const QPointF along(std::cos(phi), std::sin(phi));
        const QPointF across(-std::sin(phi), std::cos(phi));
        auto alongOf = [&](int j) { return QPointF::dotProduct(centres[size_t(j)], along); };
        auto acrossOf = [&](int j) { return QPointF::dotProduct(centres[size_t(j)], across); };
        std::sort(near.begin(), near.end(), [&](int a, int b) { return alongOf(a) < alongOf(b); });
        // The best run of fragments one after the other on that line, read either way along it.
        StreetMatcher::Match best;
        QString bestText;
        int bestFrom = 0, bestTo = -1;
        for (size_t from = 0; from < near.size(); ++from) {
            for (size_t to = from + 1; to < near.size() && to - from < Fragments.count; ++to) {
                if (alongOf(near[to]) - alongOf(near[to - 1]) > Fragments.gap ||
                    std::abs(acrossOf(near[to]) - acrossOf(near[from])) > Fragments.offset)
                    break;
                for (bool reversed : {false, true}) {
                    // Read along the line one way, a fragment read the other way up counts as read turned
                    // over, where it was.
                    const QPointF way = reversed ? -along : along;
                    QStringList parts;
                    for (size_t k = from; k <= to; ++k) {
                        const int j = near[reversed ? to - (k - from) : k];
                        const double a = qDegreesToRadians(readings[j].angle);
                        const bool backwards = std::cos(a) * way.x() - std::sin(a) * way.y() < 0;
                        parts.append(backwards && !turnedTexts[size_t(j)].isEmpty() ? turnedTexts[size_t(j)]
                                                                                     : readings[j].text);
                    }
                    const QString text = parts.join(u' ');
                    const StreetMatcher::Match match = m_streets.match(text);
                    if (match.keys.size() == 1 && match.score >= Fragments.score && match.score > best.score) {
                        best = match;
                        bestText = text;
                        bestFrom = int(from);
                        bestTo = int(to);
                    }
                }
            }
        }
        if (best.keys.isEmpty())
            continue;
        Reading r = readings[near[size_t(bestFrom)]];
        QPointF centre;
        for (int k = bestFrom; k <= bestTo; ++k) {
            const Reading &part = readings[near[size_t(k)]];
            r.box = r.box.united(part.box);
            r.confidence = std::min(r.confidence, part.confidence);
            centre += centres[size_t(near[size_t(k)])];
            used[size_t(near[size_t(k)])] = 1;
        }
        centre /= double(bestTo - bestFrom + 1);
        const auto cell = MapGrid::cellAt(centre, sheetSize);
        if (!cell)
            continue;
        r.row = cell->row;
        r.column = cell->column;
        r.angle = -qRadiansToDegrees(phi);
        r.score = best.score;
        r.keys = best.keys;
        r.status = Reading::Status::Sure;
        r.text = bestText;
        joined.append(r);
        joinedCentres.push_back(centre);
        const QPointF first = centres[size_t(near[size_t(bestFrom)])];
        const QPointF last = centres[size_t(near[size_t(bestTo)])];
        joinedExtents.emplace_back(QLineF(first, last).length(), extents[size_t(near[size_t(bestFrom)])].height());
    }
    QList<Reading> kept;
    std::vector<QPointF> keptCentres;
    std::vector<QSizeF> keptExtents;
    for (qsizetype i = 0; i < readings.size(); ++i) {
        if (!used[size_t(i)]) {
            kept.append(readings[i]);
            keptCentres.push_back(centres[size_t(i)]);
            keptExtents.push_back(extents[size_t(i)]);
        }
    }
    readings = kept + joined;
    centres = keptCentres;
    centres.insert(centres.end(), joinedCentres.begin(), joinedCentres.end());
    extents = keptExtents;
    extents.insert(extents.end(), joinedExtents.begin(), joinedExtents.end());
}

void SheetReader::joinTypes(QList<Reading> &readings, const std::vector<QPointF> &centres,
                            const std::vector<QSizeF> &extents) const
{
    // The type words read alone, and how far each lies beyond the end of each name it may belong to.
    std::vector<QString> typeOf(size_t(readings.size()));
    for (qsizetype j = 0; j < readings.size(); ++j) {
        if (readings[j].status != Reading::Status::Unmatched)
            continue;
        const StreetMatcher::Parts parts = m_streets.parts(readings[j].text);
        if (parts.core.isEmpty() && parts.number < 0 && !parts.type.isEmpty())
            typeOf[size_t(j)] = parts.type;
    }
    std::vector<uchar> used(size_t(readings.size()), 0);
    for (qsizetype i = 0; i < readings.size(); ++i) {
        Reading &name = readings[i];
        if (name.status != Reading::Status::OneOf)
            continue;
        const double a = qDegreesToRadians(name.angle);
        const QPointF along(std::cos(a), -std::sin(a));
        const QPointF across(-along.y(), along.x());
        const QSizeF extent = extents[size_t(i)];
        qsizetype best = -1;
        double bestGap = 0;
        for (qsizetype j = 0; j < readings.size(); ++j) {
            if (typeOf[size_t(j)].isEmpty() || used[size_t(j)])
                continue;
            const double turn = std::fmod(std::abs(readings[j].angle - name.angle), 180.0);
            if (std::min(turn, 180 - turn) > TypeTurn)
                continue;
            const QPointF d = centres[size_t(j)] - centres[size_t(i)];
            const double height = extents[size_t(j)].height();
            const double gap = std::abs(QPointF::dotProduct(d, along)) - (extent.width() + extents[size_t(j)].width()) / 2;
            const double off = std::abs(QPointF::dotProduct(d, across));
            if (gap < -height || gap > TypeReach * height || off > extent.height() / 2)
                continue;
            if (best < 0 || gap < bestGap) {
                best = j;
                bestGap = gap;
            }
        }
        if (best < 0)
            continue;
        QList<int> typed;
        for (int key : std::as_const(name.keys)) {
            if (m_streets.parts(m_streets.name(key)).type == typeOf[size_t(best)])
                typed.append(key);
        }
        if (typed.size() != 1)
            continue;
        const bool before = QPointF::dotProduct(centres[size_t(best)] - centres[size_t(i)], along) < 0;
        const QString text = before ? readings[best].text + u' ' + name.text : name.text + u' ' + readings[best].text;
        const double score = m_streets.score(text, typed.front());
        if (score < StreetMatcher::MatchScore)
            continue;
        name.keys = typed;
        name.status = Reading::Status::Sure;
        name.score = score;
        name.text = text;
        name.box = name.box.united(readings[best].box);
        used[size_t(best)] = 1;
    }
    QList<Reading> kept;
    for (qsizetype j = 0; j < readings.size(); ++j) {
        if (!used[size_t(j)])
            kept.append(readings[j]);
    }
    readings = kept;
}
