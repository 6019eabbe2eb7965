#pragma once

#include <QChar>
#include <QStringView>

/// Word extraction over the gazetteer's lines, where a word is a maximal run of characters other than
/// the delimiter: leading delimiters are skipped and a run of delimiters separates just two words, so
/// "7;;Б;2" has the words "7", "Б" and "2".
namespace Words {

/// Word `n` (1-based) of `line`, as a view into it; empty when the line has fewer words.
QStringView extract(int n, QStringView line, QChar delimiter = u';');
/// Words 1..`count` of `line` into `words`; missing words are empty.
void extractFirst(QStringView line, QStringView *words, int count, QChar delimiter = u';');

} // namespace Words
