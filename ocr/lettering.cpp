#include "lettering.h"

#include <QtMath>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

namespace {

// A run of ink longer than this along a row or a column is a line (a street's edge, a house, the frame),
// never a glyph.
constexpr int LongRun = 48;
// A straight line through a piece of ink larger than a glyph: the half-width of its band, the longest gap
// along it, in pixels, and how many lines one piece may hold.
constexpr double LineBand = 1.0;
constexpr double LineGap = 3;
constexpr int MaxLinesPerPiece = 8;
// How far, in steps of a pixel, the soft edge of dark ink reaches from it (a thin stroke the blur left
// grey between darker spots).
constexpr int EdgeReach = 3;
// The largest glyph, and the smallest piece of ink that counts (less is noise).
constexpr int MaxGlyph = 64;
constexpr int MinGlyphPixels = 3;
// The paper around a pixel, for telling its tint: blocks of this many pixels a side, the block's lightest
// pixels within this many levels of its 95th percentile.
constexpr int PaperBlock = 16;
constexpr double PaperRange = 8;
// A straight stroke no thicker than this, in pixels, is line work when a piece holds nothing else.
constexpr double StrokeWidth = 3;
// Thinner than this across its lines, in pixels, a piece is a broken line, never lettering to read.
constexpr double MinThickness = 6;
// Glyphs that touch (a bold face set tight) are one piece of ink larger than any glyph: at least this
// thick across its main axis, in pixels, and this full of ink in the rectangle it spans along and across.
constexpr double JoinedWordThickness = 8;
constexpr double JoinedWordFill = 0.35;
// More lines, or a longer line in pixels, than any name is printed in.
constexpr int MaxLines = 5;
constexpr double MaxLength = 1000;
// Glyphs closer than this share a piece, in units of the larger glyph's size: the gap between words is
// about half a glyph, between lines of one name less than a glyph.
constexpr double JoinDistance = 0.6;
// Rounds of joining words into pieces: a name of several words joins in a few.
constexpr int MaxJoinRounds = 5;
// The widest space between the words of a name, in glyph heights (a monospaced face spaces widely).
constexpr double WordGap = 1.3;
// The most two lines of one piece may differ in angle, in degrees.
constexpr double MaxLineTurn = 12;
// A word of two names that cross: each has this many glyphs at least, their glyphs' centres lie within
// this share of a glyph's size of their line, and the lines cross at this angle or more, in degrees.
constexpr size_t CrossingGlyphs = 3;
constexpr double CrossingTolerance = 0.35;
constexpr double CrossingTurn = 30;
constexpr size_t MaxCrossingGlyphs = 80;
// The share of a word's glyphs the two lines must hold between them.
constexpr double CrossingShare = 0.9;
// How far around its ink a piece is drawn for its faint reading, in pixels.
constexpr int FaintEdge = 2;
// How far a piece's line is drawn on beyond its ends, for a type printed apart, in glyph heights.
constexpr double TypeReach = 3;

struct Component
{
    int left = 0, top = 0, right = 0, bottom = 0; // inclusive
    int pixels = 0;
    int size() const { return std::max(right - left, bottom - top) + 1; }
};

int rootOf(std::vector<int> &parent, int i)
{
    while (parent[size_t(i)] != i) {
        parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        i = parent[size_t(i)];
    }
    return i;
}

void unite(std::vector<int> &parent, int a, int b)
{
    a = rootOf(parent, a);
    b = rootOf(parent, b);
    if (a != b)
        parent[size_t(std::max(a, b))] = std::min(a, b);
}

/// The sheet's lightness, one byte a pixel; `chroma` gets the spread of each pixel's channels, and `grey`,
/// `coloured` and `tinted` whether it is without colour, coloured, or more than nearly grey.
std::vector<uchar> lightness(const QImage &sheet, std::vector<uchar> &chroma, std::vector<uchar> &grey,
                             std::vector<uchar> &coloured, std::vector<uchar> &tinted)
{
    const QImage rgb = sheet.convertToFormat(QImage::Format_RGB32);
    std::vector<uchar> out(size_t(rgb.width()) * size_t(rgb.height()));
    chroma.assign(out.size(), 0);
    grey.assign(out.size(), 0);
    coloured.assign(out.size(), 0);
    tinted.assign(out.size(), 0);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *to = out.data() + size_t(y) * size_t(rgb.width());
        uchar *toChroma = chroma.data() + size_t(y) * size_t(rgb.width());
        uchar *toGrey = grey.data() + size_t(y) * size_t(rgb.width());
        uchar *toColoured = coloured.data() + size_t(y) * size_t(rgb.width());
        uchar *toTinted = tinted.data() + size_t(y) * size_t(rgb.width());
        for (int x = 0; x < rgb.width(); ++x) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            to[x] = uchar(qGray(line[x]));
            const int spread = std::max({r, g, b}) - std::min({r, g, b});
            toChroma[x] = uchar(spread);
            toGrey[x] = spread <= LetteringFinder::GreyChroma;
            toColoured[x] = spread >= LetteringFinder::LineChroma;
            toTinted[x] = spread > LetteringFinder::TintChroma;
        }
    }
    return out;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    const size_t at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    std::nth_element(values.begin(), values.begin() + qsizetype(at), values.end());
    return values[at];
}

/// Whether each pixel has no more colour than the paper around it (black ink blurred into tinted paper,
/// never line work, which has more): the paper of a block of PaperBlock pixels is its lightest pixels,
/// within PaperRange of its 95th percentile, and its tint their lower quartile of chroma. Never less
/// than GreyChroma, so that what is grey anywhere is grey here.
std::vector<uchar> greyOnPaper(const std::vector<uchar> &light, const std::vector<uchar> &chroma, int width,
                               int height)
{
    std::vector<uchar> out(light.size(), 0);
    std::vector<double> lights, tints;
    for (int by = 0; by < height; by += PaperBlock) {
        for (int bx = 0; bx < width; bx += PaperBlock) {
            const int bottom = std::min(height, by + PaperBlock);
            const int right = std::min(width, bx + PaperBlock);
            lights.clear();
            for (int y = by; y < bottom; ++y)
                for (int x = bx; x < right; ++x)
                    lights.push_back(light[size_t(y) * size_t(width) + size_t(x)]);
            const double paperLevel = percentile(lights, 0.95) - PaperRange;
            tints.clear();
            for (int y = by; y < bottom; ++y) {
                for (int x = bx; x < right; ++x) {
                    const size_t i = size_t(y) * size_t(width) + size_t(x);
                    if (light[i] >= paperLevel)
                        tints.push_back(chroma[i]);
                }
            }
            const int limit = std::max(LetteringFinder::GreyChroma, int(percentile(tints, 0.25)));
            for (int y = by; y < bottom; ++y) {
                for (int x = bx; x < right; ++x) {
                    const size_t i = size_t(y) * size_t(width) + size_t(x);
                    out[i] = chroma[i] <= limit;
                }
            }
        }
    }
    return out;
}

/// Clears every run of ink longer than LongRun along rows and columns.
void removeLongRuns(std::vector<uchar> &ink, int width, int height)
{
    std::vector<uchar> keep = ink;
    for (int y = 0; y < height; ++y) {
        uchar *row = ink.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width;) {
            if (!row[x]) {
                ++x;
                continue;
            }
            int end = x;
            while (end < width && row[end])
                ++end;
            if (end - x > LongRun)
                std::fill(keep.begin() + qsizetype(y) * width + x, keep.begin() + qsizetype(y) * width + end, 0);
            x = end;
        }
    }
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height;) {
            if (!ink[size_t(y) * size_t(width) + size_t(x)]) {
                ++y;
                continue;
            }
            int end = y;
            while (end < height && ink[size_t(end) * size_t(width) + size_t(x)])
                ++end;
            if (end - y > LongRun) {
                for (int i = y; i < end; ++i)
                    keep[size_t(i) * size_t(width) + size_t(x)] = 0;
            }
            y = end;
        }
    }
    ink.swap(keep);
}

/// Clears from `ink` the straight lines in pieces of ink larger than any glyph: a street or a lane drawn
/// across the lettering in a colour as neutral as the ink joins the glyphs it crosses into one such piece,
/// which, cleared of its line, comes apart into glyphs again. A line is LongRun pixels of ink or more on
/// one straight band (found by a Hough transform of the piece), with no gap of more than LineGap; glyph
/// strokes are shorter. Returns whether anything was cleared.
bool clearStraightLines(std::vector<uchar> &ink, const std::vector<Component> &all, const std::vector<int> &label,
                        int width)
{
    constexpr int Angles = 180;
    std::vector<double> cosines(Angles), sines(Angles);
    for (int a = 0; a < Angles; ++a) {
        cosines[size_t(a)] = std::cos(qDegreesToRadians(double(a)));
        sines[size_t(a)] = std::sin(qDegreesToRadians(double(a)));
    }
    bool cleared = false;
    std::vector<QPoint> points;
    std::vector<int> votes;
    std::vector<double> along;
    for (size_t id = 0; id < all.size(); ++id) {
        const Component &c = all[id];
        if (c.size() <= MaxGlyph || c.pixels < LongRun)
            continue;
        points.clear();
        for (int y = c.top; y <= c.bottom; ++y)
            for (int x = c.left; x <= c.right; ++x)
                if (label[size_t(y) * size_t(width) + size_t(x)] == int(id))
                    points.emplace_back(x, y);
        // rho = x cos + y sin, in bins of LineBand pixels, offset so that it is never negative.
        const double reach = std::hypot(c.right + 1.0, c.bottom + 1.0);
        const int bins = int(2 * reach / LineBand) + 2;
        votes.assign(size_t(Angles) * size_t(bins), 0);
        for (const QPoint &p : points)
            for (int a = 0; a < Angles; ++a)
                ++votes[size_t(a) * size_t(bins) +
                        size_t((p.x() * cosines[size_t(a)] + p.y() * sines[size_t(a)] + reach) / LineBand)];
        for (int round = 0; round < MaxLinesPerPiece; ++round) {
            const auto best = std::max_element(votes.begin(), votes.end());
            if (*best < LongRun)
                break;
            const size_t at = size_t(best - votes.begin());
            *best = 0;
            const int a = int(at / size_t(bins));
            const double rho = (double(at % size_t(bins)) + 0.5) * LineBand - reach;
            const double cs = cosines[size_t(a)], sn = sines[size_t(a)];
            // The points on the band, along it; runs of them without a long gap are the line's pieces.
            along.clear();
            for (const QPoint &p : points) {
                if (std::abs(p.x() * cs + p.y() * sn - rho) <= LineBand &&
                    ink[size_t(p.y()) * size_t(width) + size_t(p.x())])
                    along.push_back(-p.x() * sn + p.y() * cs);
            }
            std::sort(along.begin(), along.end());
            for (size_t from = 0; from < along.size();) {
                size_t to = from;
                while (to + 1 < along.size() && along[to + 1] - along[to] <= LineGap)
                    ++to;
                if (along[to] - along[from] >= LongRun) {
                    for (const QPoint &p : points) {
                        const double t = -p.x() * sn + p.y() * cs;
                        if (std::abs(p.x() * cs + p.y() * sn - rho) <= LineBand && t >= along[from] &&
                            t <= along[to]) {
                            ink[size_t(p.y()) * size_t(width) + size_t(p.x())] = 0;
                            cleared = true;
                        }
                    }
                }
                from = to + 1;
            }
        }
    }
    return cleared;
}

/// `strong` with the soft edge around it: the pixels darker than EdgeLevel that join it within `reach`
/// steps of a pixel, the first step through any but coloured pixels, the further ones through the nearly
/// grey only (a thin stroke blurred into the paper, never the line work beside a glyph).
std::vector<uchar> withSoftEdge(const std::vector<uchar> &strong, const std::vector<uchar> &light,
                                const std::vector<uchar> &coloured, const std::vector<uchar> &tinted, int width,
                                int height, int reach)
{
    std::vector<uchar> ink = strong;
    std::vector<int> front, next;
    for (size_t i = 0; i < strong.size(); ++i) {
        if (strong[i])
            front.push_back(int(i));
    }
    for (int step = 0; step < reach && !front.empty(); ++step) {
        next.clear();
        const std::vector<uchar> &barred = step == 0 ? coloured : tinted;
        for (const int at : front) {
            const int x = at % width;
            const int y = at / width;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const size_t n = size_t(ny) * size_t(width) + size_t(nx);
                    if (!ink[n] && light[n] < LetteringFinder::EdgeLevel && !barred[n]) {
                        ink[n] = 1;
                        next.push_back(int(n));
                    }
                }
            }
        }
        front.swap(next);
    }
    return ink;
}

/// Labels the 8-connected pieces of ink: `label` gets each pixel's component index, -1 for no ink.
std::vector<Component> components(const std::vector<uchar> &ink, int width, int height, std::vector<int> &label)
{
    label.assign(ink.size(), -1);
    std::vector<Component> out;
    std::vector<int> stack;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t at = size_t(y) * size_t(width) + size_t(x);
            if (!ink[at] || label[at] >= 0)
                continue;
            const int id = int(out.size());
            Component c{x, y, x, y, 0};
            label[at] = id;
            stack.push_back(int(at));
            while (!stack.empty()) {
                const int p = stack.back();
                stack.pop_back();
                const int px = p % width;
                const int py = p / width;
                ++c.pixels;
                c.left = std::min(c.left, px);
                c.right = std::max(c.right, px);
                c.top = std::min(c.top, py);
                c.bottom = std::max(c.bottom, py);
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx;
                        const int ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                            continue;
                        const size_t n = size_t(ny) * size_t(width) + size_t(nx);
                        if (ink[n] && label[n] < 0) {
                            label[n] = id;
                            stack.push_back(int(n));
                        }
                    }
                }
            }
            out.push_back(c);
        }
    }
    return out;
}

int gap(const Component &a, const Component &b)
{
    const int dx = std::max({0, b.left - a.right, a.left - b.right});
    const int dy = std::max({0, b.top - a.bottom, a.top - b.bottom});
    return std::max(dx, dy);
}

/// The ink of one piece, and how it lies.
struct Piece
{
    std::vector<int> members; // component indices
    QPointF along;            // unit vector of its lines, sheet pixels (y down)
    QPointF across;           // unit vector down its lines
    QPointF centre;
    QRect box;
    int pixels = 0;
    double angle = 0; // of `along`, degrees counter-clockwise, in (-90, 90]
    double length = 0;
    double thickness = 0;
    double glyph = 0; // a typical glyph's height across the lines
};

constexpr int Bucket = 64;

void addToBuckets(std::vector<std::vector<int>> &buckets, int across, const QRect &box, int index)
{
    for (int by = std::max(0, box.top()) / Bucket; by <= std::max(0, box.bottom()) / Bucket; ++by)
        for (int bx = std::max(0, box.left()) / Bucket; bx <= std::max(0, box.right()) / Bucket; ++bx)
            buckets[size_t(by) * size_t(across) + size_t(bx)].push_back(index);
}

/// Calls `f` with each index in the buckets that `box` touches; an index may come more than once.
template<typename F>
void forEachInBuckets(const std::vector<std::vector<int>> &buckets, int across, int down, const QRect &box, F f)
{
    for (int by = std::max(0, box.top() / Bucket); by <= std::min(down - 1, std::max(0, box.bottom()) / Bucket); ++by)
        for (int bx = std::max(0, box.left() / Bucket); bx <= std::min(across - 1, std::max(0, box.right()) / Bucket);
             ++bx)
            for (int i : buckets[size_t(by) * size_t(across) + size_t(bx)])
                f(i);
}

/// How the ink of `members` lies: its main axis, extent and glyph height. `marks` is scratch space, one
/// entry per component, and `mark` a number not used in it before.
Piece measure(std::vector<int> members, const std::vector<Component> &all, const std::vector<int> &label, int width,
              std::vector<int> &marks, int mark)
{
    Piece piece;
    int left = INT_MAX, top = INT_MAX, right = 0, bottom = 0;
    for (int m : members) {
        const Component &c = all[size_t(m)];
        left = std::min(left, c.left);
        top = std::min(top, c.top);
        right = std::max(right, c.right);
        bottom = std::max(bottom, c.bottom);
        piece.pixels += c.pixels;
        marks[size_t(m)] = mark;
    }
    piece.box = QRect(QPoint(left, top), QPoint(right, bottom));
    std::vector<QPoint> points;
    double sx = 0, sy = 0;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const int l = label[size_t(y) * size_t(width) + size_t(x)];
            if (l >= 0 && marks[size_t(l)] == mark) {
                points.emplace_back(x, y);
                sx += x;
                sy += y;
            }
        }
    }
    const double n = double(points.size());
    const double mx = sx / n;
    const double my = sy / n;
    double sxx = 0, syy = 0, sxy = 0;
    for (const QPoint &p : points) {
        sxx += (p.x() - mx) * (p.x() - mx);
        syy += (p.y() - my) * (p.y() - my);
        sxy += (p.x() - mx) * (p.y() - my);
    }
    // The axis as an angle counter-clockwise on the sheet, in (-90, 90]: text runs left to right, and a
    // vertical piece is taken as reading upwards.
    double angle = -qRadiansToDegrees(0.5 * std::atan2(2 * sxy, sxx - syy));
    while (angle > 90)
        angle -= 180;
    while (angle <= -90)
        angle += 180;
    piece.angle = angle;
    const double phi = -qDegreesToRadians(angle);
    piece.along = QPointF(std::cos(phi), std::sin(phi));
    piece.across = QPointF(-std::sin(phi), std::cos(phi));
    double lo = 1e18, hi = -1e18, lo2 = 1e18, hi2 = -1e18;
    for (const QPoint &p : points) {
        const double a = (p.x() + 0.5) * piece.along.x() + (p.y() + 0.5) * piece.along.y();
        const double b = (p.x() + 0.5) * piece.across.x() + (p.y() + 0.5) * piece.across.y();
        lo = std::min(lo, a);
        hi = std::max(hi, a);
        lo2 = std::min(lo2, b);
        hi2 = std::max(hi2, b);
    }
    piece.length = hi - lo + 1;
    piece.thickness = hi2 - lo2 + 1;
    piece.centre = piece.along * ((lo + hi) / 2) + piece.across * ((lo2 + hi2) / 2);
    // A glyph's height across the lines: the taller glyphs of the piece, projected.
    std::vector<double> heights;
    for (int m : members) {
        const Component &c = all[size_t(m)];
        double clo = 1e18, chi = -1e18;
        for (int y = c.top; y <= c.bottom; ++y) {
            for (int x = c.left; x <= c.right; ++x) {
                if (label[size_t(y) * size_t(width) + size_t(x)] != m)
                    continue;
                const double b = (x + 0.5) * piece.across.x() + (y + 0.5) * piece.across.y();
                clo = std::min(clo, b);
                chi = std::max(chi, b);
            }
        }
        heights.push_back(chi - clo + 1);
    }
    piece.glyph = std::min(percentile(heights, 0.75), piece.thickness);
    piece.members = std::move(members);
    return piece;
}

uchar stretched(uchar light)
{
    const double t = std::clamp((light - 30.0) / 170.0, 0.0, 1.0);
    return uchar(std::lround(255 * t * t));
}

// The darker stretch of a faint drawing: grey strokes come out near black, the paper stays white.
uchar stretchedDark(uchar light)
{
    const double t = std::clamp((light - 60.0) / 150.0, 0.0, 1.0);
    return uchar(std::lround(255 * t * t * t));
}

/// Whether a piece is too short for its axis to say how its line runs ("ул.", "2-й").
bool isShort(const Piece &p)
{
    return p.length < 2.5 * p.thickness;
}

double angleBetween(const Piece &a, const Piece &b)
{
    const double d = std::fmod(std::abs(a.angle - b.angle), 180.0);
    return std::min(d, 180 - d);
}

/// Whether two words belong to one piece of lettering: the next word on the same line, or the next
/// line of a name in two lines.
bool sameLettering(const Piece &a, const Piece &b)
{
    // The reference is the piece whose axis is surer: a line rather than a short piece, the longer line.
    const bool bIsSurer = isShort(a) != isShort(b) ? isShort(a) : b.length > a.length;
    const Piece &line = bIsSurer ? b : a;
    const Piece &other = &line == &a ? b : a;
    const double h = std::max(a.glyph, b.glyph);
    if (isShort(line) && isShort(other)) {
        if (angleBetween(line, other) > 30 && std::min(a.pixels, b.pixels) > 12)
            return false;
    } else if (!isShort(other) && angleBetween(line, other) > MaxLineTurn) {
        return false;
    }
    const QPointF d = other.centre - line.centre;
    const double along = std::abs(d.x() * line.along.x() + d.y() * line.along.y());
    const double across = std::abs(d.x() * line.across.x() + d.y() * line.across.y());
    const double alongGap = along - (line.length + other.length) / 2;
    // How far the other piece reaches across the line: a short piece turned across it (a vertical "ул."
    // at the end of a horizontal name) is another name's.
    const double turn = qDegreesToRadians(angleBetween(line, other));
    const double reach = other.length * std::sin(turn) + other.thickness * std::cos(turn);
    if (across <= 0.55 * h)
        return alongGap <= WordGap * h && reach <= 1.4 * std::max(line.thickness, 1.2 * h);
    if (!isShort(line) && !isShort(other) && across >= 0.7 * h && across <= 1.9 * h)
        return alongGap < -0.3 * std::min(line.length, other.length);
    return false;
}

/// The line through two of `points` that most of them lie on (within `tolerance`): which do, its point and
/// its unit direction. None when no two are `spacing` apart.
struct PointLine
{
    std::vector<uchar> on;
    size_t count = 0;
    QPointF at, along;
    double distance(QPointF p) const
    {
        const QPointF e = p - at;
        return std::abs(e.x() * along.y() - e.y() * along.x());
    }
};

PointLine bestLine(const std::vector<QPointF> &points, double tolerance, double spacing)
{
    PointLine best;
    best.on.assign(points.size(), 0);
    PointLine line;
    line.on.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        for (size_t j = i + 1; j < points.size(); ++j) {
            const QPointF d = points[j] - points[i];
            const double length = std::hypot(d.x(), d.y());
            if (length < spacing)
                continue;
            line.at = points[i];
            line.along = d / length;
            line.count = 0;
            for (size_t k = 0; k < points.size(); ++k) {
                line.on[k] = line.distance(points[k]) <= tolerance;
                line.count += line.on[k];
            }
            if (line.count > best.count)
                best = line;
        }
    }
    return best;
}

/// `word` (component indices into `all`) as the words it holds: one, or two when its glyphs lie on two
/// lines that cross (two names touching at a street corner, whose glyphs joined before any line was
/// known). Lines of one name, side by side, stay one word.
void splitCrossing(std::vector<int> word, const std::vector<Component> &all, std::vector<std::vector<int>> &out)
{
    auto centreOf = [&](int m) {
        const Component &c = all[size_t(m)];
        return QPointF((c.left + c.right) / 2.0, (c.top + c.bottom) / 2.0);
    };
    std::vector<double> sizes;
    for (int m : word)
        sizes.push_back(all[size_t(m)].size());
    const double h = percentile(sizes, 0.5);
    std::vector<int> big;
    std::vector<QPointF> points;
    for (int m : word) {
        if (all[size_t(m)].size() >= 0.5 * h) {
            big.push_back(m);
            points.push_back(centreOf(m));
        }
    }
    // Fewer glyphs are one name; more are a crowd no two names make, not worth the search.
    if (big.size() < 2 * CrossingGlyphs || big.size() > MaxCrossingGlyphs) {
        out.push_back(std::move(word));
        return;
    }
    const double tolerance = CrossingTolerance * h;
    const PointLine first = bestLine(points, tolerance, 1.5 * h);
    std::vector<QPointF> rest;
    for (size_t k = 0; k < points.size(); ++k) {
        if (!first.on[k])
            rest.push_back(points[k]);
    }
    const PointLine second = bestLine(rest, tolerance, 1.5 * h);
    const double turn = qRadiansToDegrees(std::acos(std::min(
        1.0, std::abs(QPointF::dotProduct(first.along, second.along)))));
    // Two lines that cross, holding nearly all its glyphs between them; else one word (a name in two
    // lines, or one line).
    if (first.count < CrossingGlyphs || second.count < CrossingGlyphs || turn < CrossingTurn ||
        double(first.count + second.count) < CrossingShare * double(big.size())) {
        out.push_back(std::move(word));
        return;
    }
    // Each glyph goes with the line it lies nearer, each small piece (a full stop, a breve) with its
    // nearest glyph.
    std::vector<uchar> onFirst(big.size());
    for (size_t k = 0; k < big.size(); ++k)
        onFirst[k] = first.on[k] || first.distance(points[k]) < second.distance(points[k]);
    std::vector<int> lineA, lineB;
    for (int m : word) {
        bool toFirst = false;
        int nearest = INT_MAX;
        for (size_t k = 0; k < big.size(); ++k) {
            const int g = big[k] == m ? -1 : gap(all[size_t(m)], all[size_t(big[k])]);
            if (g < nearest) {
                nearest = g;
                toFirst = onFirst[k];
            }
        }
        (toFirst ? lineA : lineB).push_back(m);
    }
    out.push_back(std::move(lineA));
    out.push_back(std::move(lineB));
}

/// Whether a piece of ink larger than any glyph is glyphs that touch (a bold face set tight): as thick
/// across its main axis as a line of text and as full of ink, where line work is thin or hollow.
bool isJoinedWord(const Piece &p)
{
    return p.length <= MaxLength && p.thickness >= JoinedWordThickness && p.thickness <= MaxGlyph &&
           p.pixels >= JoinedWordFill * p.length * p.thickness;
}

/// Draws `piece` upright from the stretched lightness `clean`, where `owner` says the pixel is near its
/// ink (`root`); everything else is white.
QImage drawUpright(const std::vector<uchar> &clean, const std::vector<int> &owner, int root, int width, int height,
                   const Piece &piece)
{
    const double scale = std::clamp(0.8 * LetteringFinder::ReadHeight / std::max(piece.glyph, 1.0), 1.0, 5.0);
    const double pad = std::max(4.0, 0.5 * piece.glyph);
    const int outWidth = int(std::ceil((piece.length + 2 * pad) * scale));
    const int outHeight = int(std::ceil((piece.thickness + 2 * pad) * scale));
    QImage out(outWidth, outHeight, QImage::Format_Grayscale8);
    const QPointF along = piece.along;
    const QPointF across = piece.across;
    auto at = [&](int x, int y) -> double {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 255;
        const size_t i = size_t(y) * size_t(width) + size_t(x);
        return owner[i] == root ? clean[i] : 255;
    };
    for (int v = 0; v < outHeight; ++v) {
        uchar *line = out.scanLine(v);
        for (int u = 0; u < outWidth; ++u) {
            const QPointF p = piece.centre + along * ((u + 0.5 - outWidth / 2.0) / scale) +
                              across * ((v + 0.5 - outHeight / 2.0) / scale);
            const double fx = p.x() - 0.5;
            const double fy = p.y() - 0.5;
            const int x0 = int(std::floor(fx));
            const int y0 = int(std::floor(fy));
            const double tx = fx - x0;
            const double ty = fy - y0;
            const double value = (at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx) * (1 - ty) +
                                 (at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx) * ty;
            line[u] = uchar(std::clamp(int(value + 0.5), 0, 255));
        }
    }
    return out;
}

/// The lettering in `ink`, where `strong` marks the sure ink; `found`, when given, gets for each pixel the
/// index of the lettering whose ink it is or touches, -1 for none.
QList<Lettering> findIn(const std::vector<uchar> &light, std::vector<uchar> ink, const std::vector<uchar> &strong,
                        int width, int height, std::vector<int> *found)
{
    removeLongRuns(ink, width, height);
    std::vector<int> label;
    std::vector<Component> all = components(ink, width, height, label);
    if (clearStraightLines(ink, all, label, width))
        all = components(ink, width, height, label);
    std::vector<int> strongPixels(all.size(), 0);
    for (size_t i = 0; i < label.size(); ++i) {
        if (label[i] >= 0 && strong[i])
            ++strongPixels[size_t(label[i])];
    }

    // Scratch space for measuring pieces (see measure()).
    std::vector<int> marks(all.size(), -1);
    int mark = 0;
    std::vector<uchar> glyph(all.size());
    for (size_t i = 0; i < all.size(); ++i)
        glyph[i] = all[i].pixels >= MinGlyphPixels && strongPixels[i] >= 2 &&
                   (all[i].size() <= MaxGlyph || isJoinedWord(measure({int(i)}, all, label, width, marks, mark++)));

    // The glyphs of a word: near each other, found through a grid of buckets.
    const int across = width / Bucket + 1;
    const int down = height / Bucket + 1;
    std::vector<std::vector<int>> buckets(size_t(across) * size_t(down));
    for (size_t i = 0; i < all.size(); ++i) {
        if (glyph[i])
            addToBuckets(buckets, across, QRect(QPoint(all[i].left, all[i].top), QPoint(all[i].right, all[i].bottom)),
                         int(i));
    }
    std::vector<int> parent(all.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (size_t i = 0; i < all.size(); ++i) {
        if (!glyph[i])
            continue;
        const Component &c = all[i];
        const QRect near = QRect(QPoint(c.left, c.top), QPoint(c.right, c.bottom)).adjusted(-32, -32, 32, 32);
        forEachInBuckets(buckets, across, down, near, [&](int j) {
            if (size_t(j) <= i)
                return;
            const Component &d = all[size_t(j)];
            const int larger = std::min(std::max(c.size(), d.size()), 32);
            if (gap(c, d) <= JoinDistance * larger)
                unite(parent, int(i), j);
        });
    }
    std::vector<std::vector<int>> words(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        if (glyph[i])
            words[size_t(rootOf(parent, int(i)))].push_back(int(i));
    }
    std::vector<std::vector<int>> groups;
    for (std::vector<int> &members : words) {
        if (!members.empty())
            splitCrossing(std::move(members), all, groups);
    }
    // Words join into a piece when they lie on one line, one after the other, or on lines next to each
    // other (a name in two lines); words across each other's lines (where streets cross) stay apart.
    // Joined words are measured again and tried again, until nothing more joins.
    std::vector<Piece> pieces;
    for (int round = 0; round < MaxJoinRounds; ++round) {
        pieces.clear();
        for (std::vector<int> &members : groups) {
            if (!members.empty())
                pieces.push_back(measure(std::move(members), all, label, width, marks, mark++));
        }
        std::vector<std::vector<int>> pieceBuckets(size_t(across) * size_t(down));
        for (size_t i = 0; i < pieces.size(); ++i)
            addToBuckets(pieceBuckets, across, pieces[i].box, int(i));
        std::vector<int> pieceParent(pieces.size());
        std::iota(pieceParent.begin(), pieceParent.end(), 0);
        // The angle of the longest line in each set of joined pieces (-1000 for none): a short piece
        // between two lines that cross (a full stop at a corner) must not join them.
        std::vector<double> lineAngle(pieces.size(), -1000);
        std::vector<double> lineLength(pieces.size(), 0);
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (!isShort(pieces[i])) {
                lineAngle[i] = pieces[i].angle;
                lineLength[i] = pieces[i].length;
            }
        }
        bool joined = false;
        for (size_t i = 0; i < pieces.size(); ++i) {
            const Piece &a = pieces[i];
            const int reach = int(std::ceil(2 * a.glyph)) + 2;
            forEachInBuckets(pieceBuckets, across, down, a.box.adjusted(-reach, -reach, reach, reach), [&](int j) {
                if (size_t(j) <= i || rootOf(pieceParent, int(i)) == rootOf(pieceParent, j))
                    return;
                if (!sameLettering(a, pieces[size_t(j)]))
                    return;
                const int ra = rootOf(pieceParent, int(i));
                const int rb = rootOf(pieceParent, j);
                if (lineAngle[size_t(ra)] > -999 && lineAngle[size_t(rb)] > -999) {
                    const double d = std::fmod(std::abs(lineAngle[size_t(ra)] - lineAngle[size_t(rb)]), 180.0);
                    if (std::min(d, 180 - d) > MaxLineTurn)
                        return;
                }
                unite(pieceParent, ra, rb);
                const int r = rootOf(pieceParent, ra);
                const int longer = lineLength[size_t(ra)] >= lineLength[size_t(rb)] ? ra : rb;
                lineAngle[size_t(r)] = lineAngle[size_t(longer)];
                lineLength[size_t(r)] = lineLength[size_t(longer)];
                joined = true;
            });
        }
        if (!joined)
            break;
        groups.assign(pieces.size(), {});
        for (size_t i = 0; i < pieces.size(); ++i) {
            std::vector<int> &members = groups[size_t(rootOf(pieceParent, int(i)))];
            members.insert(members.end(), pieces[i].members.begin(), pieces[i].members.end());
        }
        pieces.clear();
    }
    if (pieces.empty()) {
        for (std::vector<int> &members : groups) {
            if (!members.empty())
                pieces.push_back(measure(std::move(members), all, label, width, marks, mark++));
        }
    }

    // The lightness stretched to black on white (mid-tones darker, so that a thin stroke drawn as grey
    // keeps), and for each pixel the piece whose glyph it is or
    // touches (-1 for none): a piece is drawn from its own ink and the pixel around it only.
    // What a piece is drawn from again, when it is read again: kept for as long as its lettering is.
    struct Drawings
    {
        std::vector<uchar> clean, dark;
        std::vector<int> wideOwner, anyOwner;
    };
    const auto drawings = std::make_shared<Drawings>();
    std::vector<uchar> &clean = drawings->clean;
    std::vector<uchar> &dark = drawings->dark;
    clean.resize(light.size());
    dark.resize(light.size());
    for (size_t i = 0; i < light.size(); ++i) {
        clean[i] = stretched(light[i]);
        dark[i] = stretchedDark(light[i]);
    }
    std::vector<int> pieceOf(all.size(), -1);
    for (size_t p = 0; p < pieces.size(); ++p) {
        for (int m : pieces[p].members)
            pieceOf[size_t(m)] = int(p);
    }
    std::vector<int> owner(light.size(), -1);
    std::vector<int> &wideOwner = drawings->wideOwner;
    wideOwner.assign(light.size(), -1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int l = label[size_t(y) * size_t(width) + size_t(x)];
            if (l < 0 || pieceOf[size_t(l)] < 0)
                continue;
            for (int dy = -FaintEdge; dy <= FaintEdge; ++dy) {
                for (int dx = -FaintEdge; dx <= FaintEdge; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const size_t n = size_t(ny) * size_t(width) + size_t(nx);
                    if (std::abs(dx) <= 1 && std::abs(dy) <= 1)
                        owner[n] = pieceOf[size_t(l)];
                    if (wideOwner[n] < 0 || label[n] >= 0)
                        wideOwner[n] = pieceOf[size_t(l)];
                }
            }
        }
    }

    std::vector<int> &anyOwner = drawings->anyOwner;
    anyOwner.resize(owner.size());
    for (size_t i = 0; i < owner.size(); ++i)
        anyOwner[i] = owner[i] >= 0 ? 0 : -1;

    QList<Lettering> out;
    std::vector<int> kept(pieces.size(), -1);
    for (size_t p = 0; p < pieces.size(); ++p) {
        const Piece &piece = pieces[p];
        if (piece.members.size() < 2 || std::max(piece.box.width(), piece.box.height()) < 16 || piece.pixels < 30 ||
            piece.thickness < MinThickness)
            continue;
        const int lines = std::max(1, int(std::lround(piece.thickness / (1.3 * piece.glyph))));
        // A crowd of glyphs thicker than a few lines (at a crossing of names, in hatching) or longer than any
        // name is no name; reading it would only cost time.
        if (lines > MaxLines || piece.length > MaxLength)
            continue;
        // Straight thin strokes alone (pieces of line work between junctions) read as dashes, never a name.
        if (std::all_of(piece.members.begin(), piece.members.end(), [&](int m) {
                const Piece stroke = measure({m}, all, label, width, marks, mark++);
                return stroke.thickness <= StrokeWidth && stroke.length >= 3 * stroke.thickness;
            }))
            continue;
        Lettering l;
        l.box = piece.box;
        l.centre = piece.centre;
        l.angle = piece.angle;
        l.lines = lines;
        l.length = piece.length;
        l.thickness = piece.thickness;
        l.upright = drawUpright(clean, owner, int(p), width, height, piece);
        Piece shape = piece;
        shape.members.clear();
        l.faint = [drawings, shape, p, width, height] {
            return drawUpright(drawings->dark, drawings->wideOwner, int(p), width, height, shape);
        };
        if (lines == 1) {
            shape.length += 2 * TypeReach * piece.glyph;
            l.extended = [drawings, shape, width, height] {
                return drawUpright(drawings->clean, drawings->anyOwner, 0, width, height, shape);
            };
        }
        out.append(l);
        kept[p] = int(out.size()) - 1;
    }
    if (found) {
        found->assign(light.size(), -1);
        for (size_t i = 0; i < owner.size(); ++i)
            (*found)[i] = owner[i] >= 0 ? kept[size_t(owner[i])] : -1;
    }
    return out;
}


} // namespace

namespace LetteringFinder {

void find(const QImage &sheet, const std::function<bool(const Lettering &)> &read)
{
    const int width = sheet.width();
    const int height = sheet.height();
    if (width <= 0 || height <= 0)
        return;
    std::vector<uchar> chroma, grey, coloured, tinted;
    const std::vector<uchar> light = lightness(sheet, chroma, grey, coloured, tinted);
    // Dark ink; a coloured pixel only when darker still: line work (a house outline, a casing) that the
    // noise darkens stays out, while names printed in a dark colour count.
    std::vector<uchar> strong(light.size());
    for (size_t i = 0; i < light.size(); ++i)
        strong[i] = light[i] < (coloured[i] ? ColouredInkLevel : InkLevel);
    // The soft edge of dark ink, and grey ink, count where they join dark ink: a speck of grey alone is
    // the scan's. A coloured pixel is never a soft edge: it is the line work the glyph touches.
    std::vector<uchar> ink = withSoftEdge(strong, light, coloured, tinted, width, height, EdgeReach);
    for (size_t i = 0; i < ink.size(); ++i)
        ink[i] = ink[i] || (grey[i] && light[i] < GreyInkLevel);
    std::vector<int> found;
    const QList<Lettering> first = findIn(light, ink, strong, width, height, &found);
    std::vector<uchar> readWell(size_t(first.size()));
    for (qsizetype i = 0; i < first.size(); ++i)
        readWell[size_t(i)] = read(first[i]);

    // Faint lettering (thin strokes a blur left grey) is looked for again with grey ink as sure as dark,
    // away from the lettering that read as a street: near it, grey is the soft edge of line work and
    // would join names. Where the first look found only pieces that read as nothing (a thin face
    // broken apart), the name is looked for whole.
    std::vector<uchar> near(found.size(), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int piece = found[size_t(y) * size_t(width) + size_t(x)];
            if (piece < 0 || !readWell[size_t(piece)])
                continue;
            for (int dy = -FaintMargin; dy <= FaintMargin; ++dy) {
                const int ny = y + dy;
                if (ny < 0 || ny >= height)
                    continue;
                for (int dx = -FaintMargin; dx <= FaintMargin; ++dx) {
                    const int nx = x + dx;
                    if (nx >= 0 && nx < width)
                        near[size_t(ny) * size_t(width) + size_t(nx)] = 1;
                }
            }
        }
    }
    // Grey here is as grey as the paper around it: black ink blurred into tinted paper has the paper's
    // tint at most, the line work more.
    const std::vector<uchar> paperGrey = greyOnPaper(light, chroma, width, height);
    for (size_t i = 0; i < ink.size(); ++i) {
        strong[i] = !near[i] && (strong[i] || (paperGrey[i] && light[i] < GreySeedLevel));
        ink[i] = !near[i] && (ink[i] || (paperGrey[i] && light[i] < FaintInkLevel));
    }
    for (const Lettering &lettering : findIn(light, ink, strong, width, height, nullptr))
        read(lettering);
}

QImage turnedOver(const Lettering &lettering)
{
    return turnedOver(lettering.upright);
}

QImage turnedOver(const QImage &upright)
{
    return upright.mirrored(true, true);
}

} // namespace LetteringFinder
