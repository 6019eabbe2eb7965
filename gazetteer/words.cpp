/*
 * Splits a line at its delimiters and picks out words as views, copying no text.
 */
#include "words.h"

#include <QList>

namespace Words {

QStringView extract(int n, QStringView line, QChar delimiter)
{
    if (n < 1)
        return {};
    // value() yields an empty view past the last word.
    return line.split(delimiter, Qt::SkipEmptyParts).value(n - 1);
}

void extractFirst(QStringView line, QStringView *words, int count, QChar delimiter)
{
    const QList<QStringView> found = line.split(delimiter, Qt::SkipEmptyParts);
    for (int word = 0; word < count; ++word)
        words[word] = found.value(word);
}

} // namespace Words
