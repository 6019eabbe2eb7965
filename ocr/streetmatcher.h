#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

/// Matches text read from a sheet against the street names. Both sides are folded as the street search
/// folds them (Windows-1251 upper case; Latin look-alikes of Cyrillic letters, Ё and Й read as the
/// Cyrillic letters, Е and И, as an engine confuses them) and taken apart into the name proper, its type ("ул.", "улица", "пер.",
/// "пр-д", ...) and the number of a numbered sibling ("1-й", "2-я"), wherever each stands. The names
/// proper are compared by edit distance; a type or number that is read and differs costs much, one
/// that is not read costs little, so that "Окружной пер." fits every numbered "Окружной пер." equally.
/// Where the engine broke a type or a number beyond telling it apart ("Кирцичныйи гуи"), the whole text
/// read, letter by letter, is compared with the whole name as well, and the better of the two counts.
class StreetMatcher
{
public:
    /// A street name taken apart.
    struct Parts
    {
        QString core; ///< the name proper, folded, without spaces and dots
        QString type; ///< the type's abbreviation, folded, without dots; empty when none
        int number = -1;
        QString whole; ///< every letter and digit read, folded, in order: type and number as printed
    };

    struct Match
    {
        double score = 0;  ///< 0 to 1
        QList<int> keys;   ///< the streets that fit best, ascending; several for a tie
    };

    /// The score from which a match is taken; from LooseScore on, a match is taken when no other street
    /// comes within LooseMargin of it and its name proper has LooseLength letters at least (a garbled
    /// reading still far closer to one name than to any other; a short fragment fits too many by chance).
    static constexpr double MatchScore = 0.62;
    static constexpr double LooseScore = 0.5;
    static constexpr double LooseMargin = 0.1;
    static constexpr qsizetype LooseLength = 6;

    void addStreet(int key, const QString &name);

    /// The streets that fit `text` best, when they fit at least MatchScore (or LooseScore, well ahead of
    /// the next); no keys otherwise.
    Match match(QStringView text) const;
    /// How well `text` fits the street `key` (0 for an unknown key).
    double score(QStringView text, int key) const;
    /// The street's name as it was added, or an empty text.
    QString name(int key) const { return m_names.value(key); }

    /// `text` folded as the search folds it, look-alikes read as Cyrillic.
    static QString fold(QStringView text);
    Parts parts(QStringView text) const;

private:
    static double score(const Parts &read, const Parts &street);

    struct Street
    {
        int key;
        Parts parts;
    };
    QList<Street> m_streets;
    QHash<int, int> m_indexOfKey;
    QHash<int, QString> m_names;
    QHash<QString, QString> m_types; ///< a type word as written, folded without dots → its abbreviation
};
