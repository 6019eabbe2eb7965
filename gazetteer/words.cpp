#include "words.h"

QString extractWord(int n, QStringView line, QChar delimiter)
{
    return extractWordView(n, line, delimiter).toString();
}

QStringView extractWordView(int n, QStringView line, QChar delimiter)
{
    if (n < 1)
        return {};
    const qsizetype size = line.size();
    qsizetype i = 0;
    for (int word = 1;; ++word) {
        while (i < size && line[i] == delimiter)
            ++i;
        if (i == size)
            return {};
        const qsizetype start = i;
        while (i < size && line[i] != delimiter)
            ++i;
        if (word == n)
            return line.sliced(start, i - start);
    }
}

void extractWordViews(QStringView line, QStringView *words, int count, QChar delimiter)
{
    const qsizetype size = line.size();
    qsizetype i = 0;
    for (int word = 0; word < count; ++word) {
        while (i < size && line[i] == delimiter)
            ++i;
        const qsizetype start = i;
        while (i < size && line[i] != delimiter)
            ++i;
        words[word] = line.sliced(start, i - start);
    }
}
