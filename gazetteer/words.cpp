#include "words.h"

QString ExtractWord(int n, QStringView line, QChar delimiter)
{
    return ExtractWordView(n, line, delimiter).toString();
}

QStringView ExtractWordView(int n, QStringView line, QChar delimiter)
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
