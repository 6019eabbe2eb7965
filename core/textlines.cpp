#include "textlines.h"

#include <cstring>

namespace TextLines {

void split(QByteArrayView text, std::vector<qsizetype> &ends, std::vector<unsigned char> &breaks)
{
    // Each line is found with memchr, which scans many bytes at a time: a lone CR is rare, so the CRs
    // are looked for only within the stretch up to the next LF.
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    const char *start = begin;
    while (start < end) {
        const auto *lf = static_cast<const char *>(std::memchr(start, '\n', size_t(end - start)));
        const char *const stretchEnd = lf ? lf : end;
        // Lone CRs before the LF end lines of their own; a CR just before it belongs to it.
        while (const auto *cr =
                   static_cast<const char *>(std::memchr(start, '\r', size_t(stretchEnd - start)))) {
            if (cr + 1 == lf)
                break;
            ends.push_back(cr - begin);
            breaks.push_back(1);
            start = cr + 1;
        }
        if (!lf)
            break;
        const bool crlf = lf > start && lf[-1] == '\r';
        ends.push_back(lf - begin - (crlf ? 1 : 0));
        breaks.push_back(crlf ? 2 : 1);
        start = lf + 1;
    }
    if (start < end) {
        ends.push_back(text.size());
        breaks.push_back(0);
    }
}

} // namespace TextLines
