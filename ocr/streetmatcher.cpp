#include "streetmatcher.h"

#include "cp1251.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

// Each street type: its abbreviation as the gazetteer writes it (folded, without dots) and the other
// ways a sheet may print it.
struct TypeWords
{
    const char16_t *abbreviation;
    std::initializer_list<const char16_t *> others;
};
const TypeWords KnownTypes[] = {
    {u"УЛ", {u"УЛИЦА"}},
    {u"ПЕР", {u"ПЕРЕУЛОК"}},
    {u"ПР-Д", {u"ПРД", u"ПРОЕЗД"}},
    {u"ТУП", {u"ТУПИК"}},
    {u"ПЛ", {u"ПЛОЩАДЬ"}},
    {u"Б-Р", {u"БР", u"БУЛЬВАР"}},
    {u"ПР", {u"ПР-Т", u"ПРТ", u"ПРОСП", u"ПРОСПЕКТ"}},
    {u"Ш", {u"ШОССЕ"}},
    {u"НАБ", {u"НАБЕРЕЖНАЯ"}},
    {u"АЛ", {u"АЛЛЕЯ"}},
    {u"ВЗД", {u"ВЪЕЗД"}},
};

// A type read costs nothing when it is the street's, much when it is another; one not read costs a
// little. The same for the number of a numbered sibling.
constexpr double TypeMissing = 0.08;
constexpr double TypeWrong = 0.25;
constexpr double NumberMissing = 0.08;
constexpr double NumberExtra = 0.25;
constexpr double NumberWrong = 0.4;
// The whole text compared letter by letter costs this much more than the parts that were told apart, so
// that a clean reading is scored by its parts.
constexpr double WholeCost = 0.05;

int editDistance(QStringView a, QStringView b, std::vector<int> &row)
{
    row.resize(size_t(b.size()) + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[size_t(j)] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int up = row[size_t(j)];
            row[size_t(j)] = std::min({up + 1, row[size_t(j - 1)] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[size_t(b.size())];
}

} // namespace

QString StreetMatcher::fold(QStringView text)
{
    // Latin letters that look like Cyrillic ones, as an engine may read them.
    static const QHash<QChar, QChar> lookAlikes = {
        {u'A', u'А'}, {u'B', u'В'}, {u'C', u'С'}, {u'E', u'Е'}, {u'H', u'Н'}, {u'K', u'К'}, {u'M', u'М'},
        {u'O', u'О'}, {u'P', u'Р'}, {u'T', u'Т'}, {u'X', u'Х'}, {u'Y', u'У'}, {u'a', u'а'}, {u'c', u'с'},
        {u'e', u'е'}, {u'o', u'о'}, {u'p', u'р'}, {u'x', u'х'}, {u'y', u'у'}, {u'k', u'к'}, {u'm', u'м'},
    };
    QString out;
    for (QChar c : text) {
        c = lookAlikes.value(c, c);
        if (const auto byte = Cp1251::encodeChar(c))
            c = Cp1251::decode(QByteArray(1, char(Cp1251::upper(*byte))))[0];
        // What an engine confuses: the breve of Й is often lost, and Ё's dots.
        if (c == u'Ё')
            c = u'Е';
        else if (c == u'Й')
            c = u'И';
        out.append(c);
    }
    return out;
}

StreetMatcher::Parts StreetMatcher::parts(QStringView text) const
{
    static const QRegularExpression numbered(QStringLiteral("^([\\dЗ]{1,3})-?[А-Я]{1,2}$"));
    QString folded = fold(text);
    for (QChar &c : folded) {
        if (c == u',')
            c = u'.'; // "ш," for "ш."
        else if (!c.isLetterOrNumber() && c != u'-' && c != u'.')
            c = u' ';
    }
    // "ул.Сурикова": a dot ends a word.
    folded.replace(u'.', QStringLiteral(". "));
    // What an engine makes of the hyphenated types and numbers: "пр д", "6-р", "3 й".
    static const QRegularExpression splitType(QStringLiteral("(^| )(ПР|ГР|Б|6)(?: ?- ?| )(Д|Р)(?= |\\.|$)"));
    folded.replace(splitType, QStringLiteral("\\1\\2-\\3"));
    folded.replace(QStringLiteral("6-Р"), QStringLiteral("Б-Р"));
    folded.replace(QStringLiteral("ГР-Д"), QStringLiteral("ПР-Д"));
    static const QRegularExpression splitNumber(QStringLiteral("(^| )(\\d{1,3})(?: ?- ?| )([ИЯЕ]|ОИ|АЯ|ЫИ)(?= |$)"));
    folded.replace(splitNumber, QStringLiteral("\\1\\2-\\3"));
    // The л of "ул." and "пл." read as a 1, a т or a bar; the п of "пер." as т, л or 1.
    static const QRegularExpression brokenL(QStringLiteral("(^| )(У|П) ?\\.? ?[1ТI|ЛП]\\.?(?= |$)"));
    folded.replace(brokenL, QStringLiteral("\\1\\2Л."));
    static const QRegularExpression brokenP(QStringLiteral("(^| )[ТЛ1ИГ]ЕР\\.?(?= |$)"));
    folded.replace(brokenP, QStringLiteral("\\1ПЕР."));
    Parts out;
    for (const QChar c : folded) {
        if (c.isLetterOrNumber())
            out.whole.append(c);
    }
    QStringList core;
    for (QString word : folded.split(u' ', Qt::SkipEmptyParts)) {
        while (word.startsWith(u'-'))
            word.remove(0, 1);
        while (word.endsWith(u'-'))
            word.chop(1);
        const bool dotted = word.endsWith(u'.');
        QString bare = word;
        bare.remove(u'.');
        if (bare.isEmpty())
            continue;
        const auto type = m_types.constFind(bare);
        if (type != m_types.cend() && (dotted || bare.size() > 1 || bare.contains(u'-'))) {
            out.type = *type;
            continue;
        }
        const QRegularExpressionMatch number = numbered.match(bare);
        if (number.hasMatch()) {
            // З read for 3.
            out.number = number.captured(1).replace(u'З', u'3').toInt();
            continue;
        }
        core.append(bare);
    }
    // A type the engine misread by one letter ("вер", "гуп"), at either end of the name: only types of
    // three letters or more, where one letter wrong still says which.
    if (out.type.isEmpty() && core.size() > 1) {
        for (const bool last : {true, false}) {
            const QString &word = last ? core.back() : core.front();
            if (word.size() < 3 || word.size() > 4)
                continue;
            thread_local std::vector<int> row;
            for (const TypeWords &t : KnownTypes) {
                const QString abbreviation = QString::fromUtf16(t.abbreviation);
                if (abbreviation.size() >= 3 && editDistance(word, abbreviation, row) == 1) {
                    out.type = abbreviation;
                    break;
                }
            }
            if (!out.type.isEmpty()) {
                core.removeAt(last ? core.size() - 1 : 0);
                break;
            }
        }
    }
    out.core = core.join(QString());
    return out;
}

void StreetMatcher::addStreet(int key, const QString &name)
{
    if (m_types.isEmpty()) {
        for (const TypeWords &t : KnownTypes) {
            const QString abbreviation = QString::fromUtf16(t.abbreviation);
            m_types.insert(abbreviation, abbreviation);
            for (const char16_t *other : t.others)
                m_types.insert(QString::fromUtf16(other), abbreviation);
        }
    }
    // A type of the gazetteer's own: a short last word with a dot or a hyphen ("кв-л", "пос.").
    const QStringList words = fold(name).split(u' ', Qt::SkipEmptyParts);
    if (words.size() > 1) {
        const QString &last = words.back();
        QString bare = last;
        bare.remove(u'.');
        if ((last.endsWith(u'.') || last.contains(u'-')) && bare.size() <= 4 && !bare.isEmpty() &&
            !bare.front().isDigit() && !m_types.contains(bare))
            m_types.insert(bare, bare);
    }
    m_indexOfKey.insert(key, int(m_streets.size()));
    m_names.insert(key, name);
    m_streets.append({key, parts(name)});
}

double StreetMatcher::score(const Parts &read, const Parts &street)
{
    if (read.core.isEmpty() || street.core.isEmpty())
        return 0;
    thread_local std::vector<int> row;
    const qsizetype longer = std::max(read.core.size(), street.core.size());
    double s = 1 - double(editDistance(read.core, street.core, row)) / double(longer);
    const qsizetype longerWhole = std::max(read.whole.size(), street.whole.size());
    const double whole = 1 - double(editDistance(read.whole, street.whole, row)) / double(longerWhole) - WholeCost;
    if (read.type.isEmpty())
        s -= street.type.isEmpty() ? 0 : TypeMissing;
    else if (read.type == QStringLiteral("ПР") && street.type == QStringLiteral("ПР-Д"))
        s -= TypeMissing; // "пр-д" with its end lost
    else if (read.type != street.type)
        s -= TypeWrong;
    if (read.number < 0)
        s -= street.number < 0 ? 0 : NumberMissing;
    else if (street.number < 0)
        s -= NumberExtra;
    else if (read.number != street.number)
        s -= NumberWrong;
    return std::max({0.0, s, whole});
}

StreetMatcher::Match StreetMatcher::match(QStringView text) const
{
    const Parts read = parts(text);
    Match out;
    if (read.core.isEmpty())
        return out;
    double second = 0; // the best score of a street that fits less well
    for (const Street &street : m_streets) {
        // The edit distance is at least the difference in length: most names are ruled out by it alone.
        const qsizetype longer = std::max(read.core.size(), street.parts.core.size());
        const qsizetype longerWhole = std::max(read.whole.size(), street.parts.whole.size());
        const double bound =
            std::max(1 - double(std::abs(read.core.size() - street.parts.core.size())) / double(longer),
                     1 - double(std::abs(read.whole.size() - street.parts.whole.size())) / double(longerWhole) -
                         WholeCost);
        if (bound < LooseScore || bound < second - 1e-9)
            continue;
        const double s = score(read, street.parts);
        if (s < LooseScore)
            continue;
        if (s > out.score + 1e-9) {
            second = out.score;
            out.score = s;
            out.keys = {street.key};
        } else if (s > out.score - 1e-9) {
            out.keys.append(street.key);
        } else {
            second = std::max(second, s);
        }
    }
    if (out.score < MatchScore && (out.score - second < LooseMargin || read.core.size() < LooseLength))
        return {};
    std::sort(out.keys.begin(), out.keys.end());
    out.keys.erase(std::unique(out.keys.begin(), out.keys.end()), out.keys.end());
    return out;
}

double StreetMatcher::score(QStringView text, int key) const
{
    const auto index = m_indexOfKey.constFind(key);
    if (index == m_indexOfKey.cend())
        return 0;
    return score(parts(text), m_streets[*index].parts);
}
