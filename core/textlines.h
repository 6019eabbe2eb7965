#pragma once

#include <QByteArrayView>

#include <vector>

/// The one rule for where the lines of a text file end, for the gazetteer's line files and the INI file.
namespace TextLines {

/// Appends where each line of `text` ends to `ends`, and the length of the line break after it to
/// `breaks` (0 after a last line that has none). LF, CRLF and a lone CR each end a line; no line keeps
/// a CR, and a final line break makes no extra empty line.
void split(QByteArrayView text, std::vector<qsizetype> &ends, std::vector<unsigned char> &breaks);

} // namespace TextLines
