#include "words.h"

namespace Words {

QStringView extract(int n, QStringView line, QChar delimiter)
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

void extractFirst(QStringView line, QStringView *words, int count, QChar delimiter)
{
    // Over the characters themselves: this runs for every line of a gazetteer at every start.
    const char16_t d = delimiter.unicode();
    const char16_t *p = line.utf16();
    const char16_t *const end = p + line.size();
    for (int word = 0; word < count; ++word) {
        while (p != end && *p == d)
            ++p;
        const char16_t *const start = p;
        while (p != end && *p != d)
            ++p;
        words[word] = QStringView(start, p);
    }
}

} // namespace Words
